// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

namespace testsupport {

// The threads this process has now, as the system counts them.
int threadCount();

} // namespace testsupport
