/*
 * Builds the Windows version text from the kernel's own numbers: one helper fetches them, another
 * picks the release name from them, and the public function joins both. On other systems the text
 * is empty.
 */
#include "korvane/platform/os_version.h"

#if defined(_WIN32)
#include <windows.h>

#include <fmt/format.h>
#endif

namespace korvane::platform {

#if defined(_WIN32)
namespace {

// GetVersionEx lies to programs without a manifest; the kernel's call does not.
bool real_version(RTL_OSVERSIONINFOEXW& info) {
    using RtlGetVersionFn = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return false;
    auto fn = reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion"));
    if (!fn) return false;
    info = {};
    // The size has to be set before the call, which uses it to tell this longer structure, with
    // its product type, from the short one.
    info.dwOSVersionInfoSize = sizeof info;
    return fn(reinterpret_cast<PRTL_OSVERSIONINFOW>(&info)) == 0;
}

std::string release_name(const RTL_OSVERSIONINFOEXW& v) {
    const bool server = v.wProductType != VER_NT_WORKSTATION;
    const auto major = v.dwMajorVersion, minor = v.dwMinorVersion, build = v.dwBuildNumber;
    if (major == 10 && minor == 0) {
        // Windows 10 and 11 both report 10.0, so the build decides: 19045 gives "10", 22631 gives
        // "11".
        if (!server) return build >= 22000 ? "11" : "10";
        // Newest first, as the first match wins: 20348 misses 26100 and gives "2022Server".
        if (build >= 26100) return "2025Server";
        if (build >= 20348) return "2022Server";
        if (build >= 17763) return "2019Server";
        return "2016Server";
    }
    if (major == 6) {
        switch (minor) {
            case 3: return server ? "2012ServerR2" : "8.1";
            case 2: return server ? "2012Server" : "8";
            case 1: return server ? "2008ServerR2" : "7";
            case 0: return server ? "2008Server" : "Vista";
        }
    }
    // Pairs without a name keep their numbers, so 5.1 gives "5.1".
    return fmt::format("{}.{}", major, minor);
}

}  // namespace

std::string windows_version_description() {
    RTL_OSVERSIONINFOEXW v;
    if (!real_version(v)) return "Windows";
    return fmt::format("Windows-{}-{}.{}.{}", release_name(v), v.dwMajorVersion, v.dwMinorVersion, v.dwBuildNumber);
}
#else
std::string windows_version_description() { return {}; }
#endif

}  // namespace korvane::platform
