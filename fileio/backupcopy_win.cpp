// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "fileio/backupcopy.h"

#include "fileio/osfile_win_p.h"

#include <QDir>

#include <vector>
#include <windows.h>

QByteArray BackupCopy::temporaryFolder()
{
    // $TMPDIR where the user set one, else the user's own, in the profile.
    QString base = qEnvironmentVariable("TMPDIR");
    if (base.isEmpty())
        base = QDir::tempPath();
    return ownFolder(base + QStringLiteral("/cartable"));
}

bool BackupCopy::isPrivate(const QFileInfo &)
{
    return true;
}

namespace {

// The user this process runs as (a TOKEN_USER); empty, with the error set,
// where it cannot be told.
std::vector<char> processUser()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // Moved out, never copied: the SID it points to is in the same bytes.
    std::vector<char> user(size);
    if (!size || !::GetTokenInformation(token, TokenUser, user.data(), size, &size))
        user.clear();
    const DWORD error = ::GetLastError();
    ::CloseHandle(token);
    ::SetLastError(error);
    return user;
}

} // namespace

osfile::Handle BackupCopy::createPrivate(const QByteArray &path)
{
    // An ACL of its own, protected from what the folder passes on, that
    // lets in the user alone: a folder others may read would show them the
    // old content otherwise.
    const std::vector<char> user = processUser();
    if (user.empty())
        return {};
    const PSID sid = reinterpret_cast<const TOKEN_USER *>(user.data())->User.Sid;
    const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid);
    std::vector<char> aclBytes(aclSize);
    const PACL acl = reinterpret_cast<PACL>(aclBytes.data());
    SECURITY_DESCRIPTOR descriptor;
    if (!::InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) ||
        !::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return {};
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    const HANDLE h =
        ::CreateFileW(osfile::win::wideName(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                      &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return osfile::Handle(h == INVALID_HANDLE_VALUE ? osfile::NoHandle : osfile::NativeHandle(h));
}

void BackupCopy::removeFile(osfile::Handle &file, const QByteArray &path)
{
    // While it was open with no sharing, no other file could take its name;
    // and Windows removes no file that is open.
    file.reset();
    osfile::remove(path);
}
