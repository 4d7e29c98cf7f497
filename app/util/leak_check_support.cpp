// Only in builds with AddressSanitizer (`./corvane test --sanitize`): keeps the OpenGL driver
// mapped until the process ends.
//
// The platform plugin unloads Mesa's driver (dri/*_dri.so) when the application object goes
// away. What the driver still holds is then referenced only from its unmapped globals, so the
// leak check at exit reported it as lost, under a frame it could no longer name (shown as an
// address past the end of whichever library happened to be mapped below). Marking the driver
// "never unload" before that happens keeps its globals in place, and the leak check sees the
// memory as reachable, as it is in every ordinary run.

#include <QtGlobal>

#if defined(__SANITIZE_ADDRESS__) && defined(Q_OS_LINUX)

#include <QCoreApplication>

#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>

namespace {

int collectDriver(dl_phdr_info* info, size_t, void* found)
{
    const char* name = info->dlpi_name;
    if (name && std::strstr(name, "/dri/") && std::strstr(name, "_dri.so"))
        static_cast<std::vector<std::string>*>(found)->emplace_back(name);
    return 0;
}

void keepGraphicsDriversLoaded()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(&collectDriver, &drivers);
    // Opened again outside the iteration, which holds the loader's lock.
    for (const std::string& driver : drivers) dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

void registerAtShutdown() { qAddPostRoutine(keepGraphicsDriversLoaded); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerAtShutdown)

#endif
