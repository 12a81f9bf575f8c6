#include "SystemTimeZone.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

// The zone's name when /etc/localtime links into the zone database the C
// library reads (Europe/Moscow); else the file itself, which names the same zone.
std::string systemZone()
{
    namespace fs = std::filesystem;
    const std::string fallback = ":/etc/localtime";
    std::error_code error;
    const fs::path target = fs::read_symlink("/etc/localtime", error);
    if (error)
        return fallback;
    const std::string path = target.generic_string();
    const std::string marker = "zoneinfo/";
    const std::string::size_type at = path.rfind(marker);
    if (at == std::string::npos)
        return fallback;
    const std::string name = path.substr(at + marker.size());
    if (name.empty() || !fs::is_regular_file(fs::path("/usr/share/zoneinfo") / name, error))
        return fallback;
    return ":" + name;
}

} // namespace

void nameSystemTimeZone()
{
    const char* current = std::getenv("TZ");
    if (current != nullptr && *current != '\0')
        return;
    setenv("TZ", systemZone().c_str(), 1);
    tzset();
}
