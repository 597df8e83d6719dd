// Which Qt platforms can start here. Qt ends the process inside
// QApplication when no platform plugin starts (the plugin is not installed,
// or its display is not there), so each candidate is tried the cheap way
// first: its plugin file is found by the keys in its metadata, as Qt finds
// it, and its display answers a connection.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>

#include <xcb/xcb.h>

#include "shells/qt/qt_shell.h"

namespace kv::qt {
namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The folders Qt looks in for platform plugins.
QStringList PlatformPluginFolders() {
    QStringList folders;
    const QString own = QString::fromLocal8Bit(Env("QT_QPA_PLATFORM_PLUGIN_PATH").c_str());
    if (!own.isEmpty()) folders << own;
    for (const QString& base : QCoreApplication::libraryPaths()) folders << base + QStringLiteral("/platforms");
    const QString installed = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    if (!folders.contains(installed)) folders << installed;
    return folders;
}

bool PluginInstalled(const std::string& name) {
    const QString wanted = QString::fromStdString(name);
    for (const QString& folder : PlatformPluginFolders()) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            const QJsonObject meta =
                QPluginLoader(dir.filePath(file)).metaData().value(QStringLiteral("MetaData")).toObject();
            for (const auto& key : meta.value(QStringLiteral("Keys")).toArray())
                if (key.toString().compare(wanted, Qt::CaseInsensitive) == 0) return true;
        }
    }
    return false;
}

bool XServerAnswers() {
    const std::string display = Env("DISPLAY");
    if (display.empty()) return false;
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    if (c) xcb_disconnect(c);
    return ok;
}

// The socket the Wayland client library would connect to: WAYLAND_DISPLAY
// (a name in XDG_RUNTIME_DIR or a full path), wayland-0 without it.
bool CompositorAnswers() {
    if (!Env("WAYLAND_SOCKET").empty()) return true;  // handed over already connected
    std::string name = Env("WAYLAND_DISPLAY");
    if (name.empty()) name = "wayland-0";
    std::string path = name;
    if (name[0] != '/') {
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        if (runtime.empty()) return false;
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}

// Why this platform cannot start, or "" when it can.
std::string Obstacle(const std::string& candidate) {
    const std::string name = candidate.substr(0, candidate.find(':'));  // "xcb:arguments"
    if (name.empty()) return "no name";
    if (!PluginInstalled(name)) return "its plugin is not installed";
    if (name == "xcb" && !XServerAnswers()) return "no X server answers on DISPLAY";
    if (name.rfind("wayland", 0) == 0 && !CompositorAnswers()) return "no compositor answers on WAYLAND_DISPLAY";
    return {};
}

}  // namespace

std::string StartablePlatforms(std::string* why) {
    // Without a choice of the user's, a Wayland session is shown natively,
    // with its X server (XWayland) as the fallback.
    std::string requested = Env("QT_QPA_PLATFORM");
    if (requested.empty()) requested = Env("WAYLAND_DISPLAY").empty() ? "xcb" : "wayland;xcb";
    std::string usable;
    std::string reasons;
    std::size_t start = 0;
    while (start <= requested.size()) {
        std::size_t end = requested.find(';', start);
        if (end == std::string::npos) end = requested.size();
        const std::string candidate = requested.substr(start, end - start);
        start = end + 1;
        if (candidate.empty()) continue;
        const std::string obstacle = Obstacle(candidate);
        if (obstacle.empty()) {
            usable += (usable.empty() ? "" : ";") + candidate;
        } else {
            reasons.append(reasons.empty() ? "" : "; ").append(candidate).append(": ").append(obstacle);
        }
    }
    if (why) *why = reasons;
    return usable;
}

}  // namespace kv::qt
