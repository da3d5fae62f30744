// What Windows reads from the program files: the version the project is
// built as, the window's icon and manifest, and which programs are console
// programs.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/version.h"

namespace {

struct Version {
    VS_FIXEDFILEINFO fixed{};
    std::wstring fileVersion;
    std::wstring productName;
    std::wstring originalFilename;
};

std::wstring utf16(const char* ascii)
{
    return std::wstring(ascii, ascii + std::char_traits<char>::length(ascii));
}

// The version resource of a program file, as Explorer's Details tab reads it.
Version readVersion(const std::wstring& file)
{
    Version version;
    DWORD ignored = 0;
    std::vector<char> block(GetFileVersionInfoSizeW(file.c_str(), &ignored));
    if (block.empty() || !GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(block.size()), block.data()))
        return version;
    void* value = nullptr;
    UINT size = 0;
    if (VerQueryValueW(block.data(), L"\\", &value, &size) && size >= sizeof(VS_FIXEDFILEINFO))
        version.fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
    auto text = [&](const wchar_t* name) {
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        return VerQueryValueW(block.data(), key.c_str(), &value, &size) && size > 0
                   ? std::wstring(static_cast<const wchar_t*>(value))
                   : std::wstring();
    };
    version.fileVersion = text(L"FileVersion");
    version.productName = text(L"ProductName");
    version.originalFilename = text(L"OriginalFilename");
    return version;
}

void expectProjectVersion(const Version& version)
{
    EXPECT_EQ(version.fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(HIWORD(version.fixed.dwFileVersionMS), VANTREL_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(version.fixed.dwFileVersionMS), VANTREL_VERSION_MINOR);
    EXPECT_EQ(HIWORD(version.fixed.dwFileVersionLS), VANTREL_VERSION_PATCH);
    EXPECT_EQ(version.fixed.dwProductVersionMS, version.fixed.dwFileVersionMS);
    EXPECT_EQ(version.fixed.dwProductVersionLS, version.fixed.dwFileVersionLS);
    EXPECT_EQ(version.fileVersion, utf16(VANTREL_VERSION));
    EXPECT_EQ(version.productName, L"Vantrel");
}

#ifdef VANTREL_WINDOW

// The program file's resources, read as Explorer reads them.
class WindowResources : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(module_, nullptr); }
    void TearDown() override { FreeLibrary(module_); }

    [[nodiscard]] std::string_view resource(LPCWSTR name, LPCWSTR type) const
    {
        HRSRC found = FindResourceW(module_, name, type);
        if (found == nullptr)
            return {};
        return {static_cast<const char*>(LockResource(LoadResource(module_, found))), SizeofResource(module_, found)};
    }

    HMODULE module_ = LoadLibraryExW(utf16(VANTREL_WINDOW).c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
};

TEST_F(WindowResources, VersionIsTheProjects)
{
    const Version version = readVersion(utf16(VANTREL_WINDOW));
    expectProjectVersion(version);
    EXPECT_EQ(version.originalFilename, L"vantrel.exe");
}

// The icon the shell shows for the program file (the lowest ID) holds the
// window's 48-pixel, 256-colour image.
TEST_F(WindowResources, IconHoldsThe48PixelImage)
{
    const std::string_view group = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    ASSERT_GE(group.size(), 6u);
    // GRPICONDIR: reserved, type 1, count; then 14-byte entries: width,
    // height (0 for 256), colours, reserved, planes, bits per pixel, ...
    const auto* bytes = reinterpret_cast<const BYTE*>(group.data());
    const WORD count = *reinterpret_cast<const WORD*>(bytes + 4);
    ASSERT_GE(group.size(), 6u + 14u * count);
    bool has48 = false;
    for (WORD i = 0; i < count; ++i) {
        const BYTE* entry = bytes + 6 + 14 * i;
        has48 = has48 || (entry[0] == 48 && entry[1] == 48 && *reinterpret_cast<const WORD*>(entry + 6) == 8);
    }
    EXPECT_TRUE(has48);
}

// Common Controls 6: the controls of the system's own look.
TEST_F(WindowResources, ManifestAsksForCommonControls6)
{
    const std::string_view manifest = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    EXPECT_NE(manifest.find(R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")"), std::string_view::npos);
}

#endif

// The Windows subsystem a program file asks for: console or windows.
WORD subsystem(const char* file)
{
    std::ifstream in(file, std::ios::binary);
    IMAGE_DOS_HEADER dos{};
    in.read(reinterpret_cast<char*>(&dos), sizeof dos);
    IMAGE_NT_HEADERS64 nt{};
    in.seekg(dos.e_lfanew).read(reinterpret_cast<char*>(&nt), sizeof nt);
    return in && dos.e_magic == IMAGE_DOS_SIGNATURE && nt.Signature == IMAGE_NT_SIGNATURE ? nt.OptionalHeader.Subsystem
                                                                                          : WORD{0};
}

#ifdef VANTREL_WINDOW
TEST(WindowProgram, IsAWindowsProgram)
{
    EXPECT_EQ(subsystem(VANTREL_WINDOW), IMAGE_SUBSYSTEM_WINDOWS_GUI);
}
#endif

#ifdef VANTREL_CLI

TEST(CommandLineProgram, VersionIsTheProjects)
{
    const Version version = readVersion(utf16(VANTREL_CLI));
    expectProjectVersion(version);
    EXPECT_EQ(version.originalFilename, L"vantrel-cli.exe");
}

// A console program: cmd.exe waits for it and it writes to the console it was started from.
TEST(CommandLineProgram, IsAConsoleProgram)
{
    EXPECT_EQ(subsystem(VANTREL_CLI), IMAGE_SUBSYSTEM_WINDOWS_CUI);
}

#endif

}  // namespace
