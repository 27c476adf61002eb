// The entry point: the banner, the application object, its start-up and
// its message loop.
#include <cstdio>
#include <string>

#include <Accessibility.h>
#include <Application.h>
#include <Beep.h>
#include <BootVolume.h>
#include <FirstStart.h>

#include "ManagerApp.h"
#include "VornDefs.h"

int main()
{
    UseOneMallocArena();

    // The log is buffered in large blocks; loopers flush it whenever their
    // queue runs empty, programs are started only after a flush, and exit
    // flushes the rest.
    static char logBuffer[1 << 16];
    setvbuf(stdout, logBuffer, _IOFBF, sizeof logBuffer);

    // The scripts install below the volume's beos folder; on the host's
    // own /boot they would write into the host's system.
    if (vorn::BootVolumeIsHostBoot()) {
        fprintf(stderr,
                "VornManager: the boot volume %s is the host's own /boot; set "
                "VORN_BOOT_VOLUME to a directory of its own\n",
                vorn::BootVolumeRoot().c_str());
        return 2;
    }

    printf("Starting Vorn Package Manager; version: %s\n", VORN_VERSION_SHORT);
    printf("Written in 2002 by Tolvik Development\n\n");

    ManagerApp* app = new ManagerApp();
    vorn::access::Start("Vorn Package Manager");
    // A first start from the desktop's menu finds no volume yet: the default
    // one is laid out before the start-up check looks at it.
    std::string firstStart = vorn::LayOutDefaultBootVolume();
    if (!firstStart.empty())
        printf("VornManager: %s\n", firstStart.c_str());
    status_t status = app->Init();
    if (status != B_OK) {
        // The main window may run already, drawing; the process ends under
        // it, the application object kept, without freeing what it draws
        // with.
        beep();
        printf("ERROR: ManagerApp::Init() failed\n");
        vorn::EndProcess(exitStatusFor(status));
    }

    // The loop ends when the application is asked to quit, which the main
    // window does as it closes; with no window nothing would ever ask, and
    // the loop would wait for ever.
    if (app->CountWindows() == 0) {
        fprintf(stderr, "VornManager: no window to run; ending\n");
        return 0;
    }
    // The application object is kept to the end of the process, as the
    // platform's programs keep theirs: its destructor would log after the
    // last window's lines. It stays reachable through be_app, so the leak
    // checker does not count it.
    app->Run();
    return 0;
}
