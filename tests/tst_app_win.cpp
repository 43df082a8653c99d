// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "commoncontrols_win.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QVersionNumber>
#include <QXmlStreamReader>

#include <cstring>
#include <memory>
#include <windows.h>

using namespace testsupport;

// The program's own resources, read back from the built cartable.exe the
// way Windows reads them: its manifest, and what the manifest makes of
// Common Controls and DPI at a process's start; its version information;
// its icon. Also the installer's version information, where the installer
// test names it (CARTABLE_SETUP).
class TestProgramResources : public QObject
{
    Q_OBJECT

private slots:
    void startup_data();
    void startup();
    void programActivationContext();
    void programManifest();
    void installerManifest();
    void versionInfo_data();
    void versionInfo();
    void icon();
};

namespace {

QString besideTest(const QString &name)
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + u'/' + name);
}

QString windowsFolder(const QString &below)
{
    wchar_t path[MAX_PATH];
    const UINT n = ::GetWindowsDirectoryW(path, MAX_PATH);
    return QString::fromWCharArray(path, int(n)) + u'\\' + below + u'\\';
}

QString fromWide(const std::wstring &text)
{
    return QString::fromStdWString(text);
}

struct ModuleDeleter
{
    void operator()(HMODULE module) const { ::FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleDeleter>;

// A file's resources, as data only: nothing of it runs.
Module resourcesOf(const QString &file)
{
    return Module(::LoadLibraryExW(reinterpret_cast<const wchar_t *>(file.utf16()), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

QByteArray resource(HMODULE module, const wchar_t *name, const wchar_t *type)
{
    const HRSRC found = ::FindResourceW(module, name, type);
    if (!found)
        return {};
    const HGLOBAL loaded = ::LoadResource(module, found);
    return QByteArray(static_cast<const char *>(::LockResource(loaded)),
                      qsizetype(::SizeofResource(module, found)));
}

QByteArray fileBytes(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

template <typename T> T readAt(const QByteArray &bytes, qsizetype offset)
{
    T value{};
    if (offset >= 0 && offset + qsizetype(sizeof value) <= bytes.size())
        std::memcpy(&value, bytes.constData() + offset, sizeof value);
    return value;
}

// The four parts of a version, as VERSIONINFO and the manifest hold it.
QList<int> versionParts(const QString &version)
{
    QList<int> parts = QVersionNumber::fromString(version).segments();
    parts.resize(4);
    return parts;
}

} // namespace

// Each probe is started as the program is, and reports what its process
// got: with the manifest, Common Controls 6 from the side-by-side store;
// without it, the legacy library. (The manifest's DPI awareness cannot be
// seen under Wine 8, which has no per-monitor v2 and makes every process
// per-monitor aware.)
void TestProgramResources::startup_data()
{
    QTest::addColumn<QString>("probe");
    QTest::addColumn<bool>("redirected");
    QTest::addColumn<QString>("folder");
    QTest::newRow("with the manifest") << "commoncontrolsprobe_manifest.exe" << true << "winsxs";
    QTest::newRow("without") << "commoncontrolsprobe.exe" << false << "system32";
}

void TestProgramResources::startup()
{
    QFETCH(QString, probe);
    QFETCH(bool, redirected);
    QFETCH(QString, folder);
    QProcess process;
    process.start(besideTest(probe), {});
    QVERIFY2(process.waitForFinished(60000), qPrintable(process.errorString()));
    QCOMPARE(process.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput())
                                  .split(QRegularExpression(QStringLiteral("\r?\n")));
    QCOMPARE(lines.size(), 3);
    qInfo().noquote() << probe << "got:" << lines[0] << lines[1];
    QCOMPARE(lines[0],
             redirected ? QStringLiteral("redirected") : QStringLiteral("not redirected"));
    QVERIFY2(lines[1].startsWith(windowsFolder(folder), Qt::CaseInsensitive), qPrintable(lines[1]));
}

// The real program's manifest, in a context of its own: it redirects
// comctl32.dll, and the library loaded under it is the side-by-side one.
void TestProgramResources::programActivationContext()
{
    const QString program = besideTest(QStringLiteral("cartable.exe"));
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = reinterpret_cast<const wchar_t *>(program.utf16());
    request.lpResourceName = CREATEPROCESS_MANIFEST_RESOURCE_ID;
    const HANDLE context = ::CreateActCtxW(&request);
    QVERIFY2(context != INVALID_HANDLE_VALUE, qPrintable(QString::number(::GetLastError())));
    QVERIFY(!commonControls().redirected); // this test has no manifest

    ULONG_PTR cookie = 0;
    QVERIFY(::ActivateActCtx(context, &cookie));
    const HMODULE library = ::LoadLibraryW(L"comctl32.dll");
    const CommonControls found = commonControls();
    if (library)
        ::FreeLibrary(library);
    ::DeactivateActCtx(0, cookie);
    ::ReleaseActCtx(context);
    QVERIFY(library);
    QVERIFY(found.redirected);
    QVERIFY2(fromWide(found.module)
                 .startsWith(windowsFolder(QStringLiteral("winsxs")), Qt::CaseInsensitive),
             qPrintable(fromWide(found.module)));
}

// What the manifest asks beyond Common Controls: the systems it knows, the
// DPI awareness Qt sets, long paths, and no code page of its own, so that
// the texts stay in the system's.
void TestProgramResources::programManifest()
{
    const Module program = resourcesOf(besideTest(QStringLiteral("cartable.exe")));
    QVERIFY(program);
    const QByteArray manifest =
        resource(program.get(), CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    QCOMPARE(manifest, fileBytes(QStringLiteral(":/cartable.manifest")));

    QStringList systems;
    QString awareness;
    QString longPaths;
    QString identity;
    bool codePage = false;
    QXmlStreamReader xml(manifest);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == u"supportedOS")
            systems << xml.attributes().value(QLatin1String("Id")).toString();
        else if (name == u"dpiAwareness")
            awareness = xml.readElementText();
        else if (name == u"longPathAware")
            longPaths = xml.readElementText();
        else if (name == u"activeCodePage")
            codePage = true;
        else if (name == u"assemblyIdentity" && identity.isEmpty())
            identity = xml.attributes().value(QLatin1String("version")).toString();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(systems, QStringList{QStringLiteral("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}")});
    QCOMPARE(awareness, QStringLiteral("PerMonitorV2, PerMonitor"));
    QCOMPARE(longPaths, QStringLiteral("true"));
    QVERIFY(!codePage);
    QCOMPARE(versionParts(identity), versionParts(QStringLiteral(CARTABLE_VERSION_QUAD)));
}

// The installer's own windows are DPI aware too, or Windows scales them up
// blurred.
void TestProgramResources::installerManifest()
{
    const QString setup = qEnvironmentVariable("CARTABLE_SETUP");
    if (setup.isEmpty())
        QSKIP("CARTABLE_SETUP names no installer");
    const Module installer = resourcesOf(setup);
    QVERIFY(installer);
    QXmlStreamReader xml(
        resource(installer.get(), CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST));
    QString aware;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"dpiAware")
            aware = xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(aware, QStringLiteral("true"));
}

void TestProgramResources::versionInfo_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("originalName");
    QTest::newRow("cartable.exe") << besideTest(QStringLiteral("cartable.exe"))
                                  << QStringLiteral(CARTABLE_DESCRIPTION)
                                  << QStringLiteral("cartable.exe");
    if (const QString setup = qEnvironmentVariable("CARTABLE_SETUP"); !setup.isEmpty())
        QTest::newRow("installer") << setup << QStringLiteral(CARTABLE_DESCRIPTION " Setup")
                                   << QStringLiteral("cartable-" CARTABLE_VERSION "-setup.exe");
}

// The version information Explorer shows, from the one project version.
void TestProgramResources::versionInfo()
{
    QFETCH(QString, file);
    QFETCH(QString, description);
    QFETCH(QString, originalName);
    const auto *name = reinterpret_cast<const wchar_t *>(file.utf16());
    QByteArray info(qsizetype(::GetFileVersionInfoSizeW(name, nullptr)), '\0');
    QVERIFY2(!info.isEmpty(), qPrintable(QString::number(::GetLastError())));
    QVERIFY(::GetFileVersionInfoW(name, 0, DWORD(info.size()), info.data()));

    void *value = nullptr;
    UINT size = 0;
    QVERIFY(::VerQueryValueW(info.constData(), L"\\", &value, &size));
    QCOMPARE(size, UINT(sizeof(VS_FIXEDFILEINFO)));
    const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
    const auto parts = [](DWORD high, DWORD low) {
        return QList<int>{HIWORD(high), LOWORD(high), HIWORD(low), LOWORD(low)};
    };
    const QList<int> version = versionParts(QStringLiteral(CARTABLE_VERSION_QUAD));
    QCOMPARE(parts(fixed->dwFileVersionMS, fixed->dwFileVersionLS), version);
    QCOMPARE(parts(fixed->dwProductVersionMS, fixed->dwProductVersionLS), version);
    QCOMPARE(fixed->dwFileType, DWORD(VFT_APP));

    const auto text = [&](const char *key) {
        const QString path = QStringLiteral("\\StringFileInfo\\040904b0\\") + QLatin1String(key);
        void *found = nullptr;
        UINT length = 0;
        if (!::VerQueryValueW(info.constData(), reinterpret_cast<const wchar_t *>(path.utf16()),
                              &found, &length))
            return QStringLiteral("(none)");
        return QString::fromWCharArray(static_cast<const wchar_t *>(found)).trimmed();
    };
    QCOMPARE(text("ProductName"), QStringLiteral(CARTABLE_PRODUCT));
    QCOMPARE(text("CompanyName"), QStringLiteral(CARTABLE_PUBLISHER));
    QCOMPARE(text("LegalCopyright"), QStringLiteral(CARTABLE_COPYRIGHT));
    QCOMPARE(text("FileDescription"), description);
    QCOMPARE(text("FileVersion"), QStringLiteral(CARTABLE_VERSION));
    QCOMPARE(text("ProductVersion"), QStringLiteral(CARTABLE_VERSION));
    QCOMPARE(text("OriginalFilename"), originalName);
}

// The icon Explorer and the window classes take, IDI_ICON1: every image of
// the committed .ico, byte for byte, and one Windows can load at each size.
void TestProgramResources::icon()
{
    const Module program = resourcesOf(besideTest(QStringLiteral("cartable.exe")));
    QVERIFY(program);
    const QByteArray group = resource(program.get(), L"IDI_ICON1", RT_GROUP_ICON);
    const QByteArray ico = fileBytes(QStringLiteral(":/cartable.ico"));
    const int count = readAt<WORD>(ico, 4);
    QVERIFY(count > 0);
    QCOMPARE(readAt<WORD>(group, 4), WORD(count));
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * i;      // ICONDIRENTRY
        const qsizetype groupEntry = 6 + 14 * i; // GRPICONDIRENTRY
        const int width = readAt<BYTE>(ico, entry) ? readAt<BYTE>(ico, entry) : 256;
        QCOMPARE(group.mid(groupEntry, 12), ico.mid(entry, 12));
        const QByteArray image =
            ico.mid(readAt<DWORD>(ico, entry + 12), readAt<DWORD>(ico, entry + 8));
        const WORD id = readAt<WORD>(group, groupEntry + 12);
        QVERIFY2(resource(program.get(), MAKEINTRESOURCEW(id), RT_ICON) == image,
                 qPrintable(QStringLiteral("the %1 px image differs").arg(width)));
        const HANDLE loaded =
            ::LoadImageW(program.get(), L"IDI_ICON1", IMAGE_ICON, width, width, 0);
        QVERIFY2(loaded, qPrintable(QStringLiteral("no %1 px icon").arg(width)));
        ::DestroyIcon(static_cast<HICON>(loaded));
    }
}

QTEST_GUILESS_MAIN(TestProgramResources)
#include "tst_app_win.moc"
