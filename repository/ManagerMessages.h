// The message codes that travel between the application object, the main
// window, its package list and the package windows. None carries data.
// They sit beside the records because the component table names the codes
// of each component.
#pragma once

#include <SupportDefs.h>

enum : uint32
{
    // The File menu.
    MSG_NEW_TERMINAL = 'mfn_',
    MSG_QUIT = 'mfq_',
    // The System menu; the first three are forwarded to the application.
    MSG_CVS_GET = 'msg_',
    MSG_CVS_UPDATE = 'msu_',
    MSG_BUILD_BEMENU = 'msbb',
    MSG_SYSTEM_LABEL = 'm___',
    MSG_PREFERENCES = 'msp_',
    // The Package menu.
    MSG_INSTALL_BIN = 'mpib',
    MSG_INSTALL_SRC = 'mpis',
    MSG_INSTALL_DOC = 'mpid',
    MSG_REMOVE_BIN = 'mprb',
    MSG_REMOVE_SRC = 'mprs',
    MSG_REMOVE_DOC = 'mprd',
    MSG_UPGRADE_BIN = 'mpub',
    MSG_UPGRADE_SRC = 'mpus',
    MSG_UPGRADE_DOC = 'mpud',
    MSG_PACKAGE_INFO = 'mpi_',
    // The About menu.
    MSG_ABOUT_SYSTEM = 'mar_',
    MSG_ABOUT_MANAGER = 'mam_',
    MSG_ABOUT_DEVELOPERS = 'mat_',
    MSG_HELP = 'mah_',
    // The package list's selection and invocation.
    MSG_LIST_SELECTION = 'apls',
    MSG_LIST_INVOCATION = 'apli',
    // Asks the main window to wipe and rescan its package list.
    MSG_REBUILD_LIST = 'arpl',
    // Accepted by the main window and ignored.
    MSG_CVS_GOT = 'aecg',
    MSG_CVS_UPDATED = 'aecu',
    // The package window: a component's button (install or remove), Close
    // and the install-location check box.
    MSG_COMPONENT_BIN = 'bib_',
    MSG_COMPONENT_SRC = 'bis_',
    MSG_COMPONENT_DOC = 'bid_',
    MSG_CLOSE = 'bc__',
    MSG_INSTALL_LOCATION = 'cil_',
};
