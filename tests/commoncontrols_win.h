// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include <windows.h>

namespace testsupport {

// What the active activation context makes of Common Controls: whether it
// redirects comctl32.dll to a side-by-side assembly, and the file of the
// comctl32.dll module loaded under it (empty when none is).
struct CommonControls
{
    bool redirected = false;
    std::wstring module;
};

inline CommonControls commonControls()
{
    CommonControls result;
    ACTCTX_SECTION_KEYED_DATA data{};
    data.cbSize = sizeof data;
    result.redirected = ::FindActCtxSectionStringW(
        0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll", &data);
    if (const HMODULE module = ::GetModuleHandleW(L"comctl32.dll")) {
        wchar_t path[MAX_PATH];
        result.module.assign(path, ::GetModuleFileNameW(module, path, MAX_PATH));
    }
    return result;
}

} // namespace testsupport
