// What Windows reads from the program files: the version the project is
// built as, the window's icon, and which programs are console programs. This
// program carries the window's resource file (resources/vantrel.rc) as its
// own, standing in for the window, which is not built with the cross compiler.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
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

std::wstring ownPath()
{
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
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

TEST(WindowResources, VersionIsTheProjects)
{
    const Version version = readVersion(ownPath());
    expectProjectVersion(version);
    EXPECT_EQ(version.originalFilename, L"vantrel.exe");
}

// The icon the shell shows for the program file holds the window's 48-pixel image.
TEST(WindowResources, IconHoldsThe48PixelImage)
{
    HRSRC found = FindResourceW(nullptr, L"IDI_ICON1", MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    ASSERT_NE(found, nullptr);
    const auto* group = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
    ASSERT_NE(group, nullptr);
    // GRPICONDIR: reserved, type 1, count; then 14-byte entries starting with width and height (0 for 256).
    const WORD count = *reinterpret_cast<const WORD*>(group + 4);
    ASSERT_GT(count, 0);
    bool has48 = false;
    for (WORD i = 0; i < count; ++i) {
        const BYTE* entry = group + 6 + 14 * i;
        has48 = has48 || (entry[0] == 48 && entry[1] == 48);
    }
    EXPECT_TRUE(has48);
}

#ifdef VANTREL_CLI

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
