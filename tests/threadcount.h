#pragma once

namespace testsupport {

// The threads this process has now, as the system counts them.
int threadCount();

} // namespace testsupport
