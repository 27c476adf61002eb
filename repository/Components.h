// What each component of a package version is, in one table that the
// record, the list rows, the sessions and both windows read: its folders,
// its words and labels, its session types and message codes, and which
// fields of the record and of a row hold its state.
#pragma once

#include <iterator>
#include <type_traits>

#include <SupportDefs.h>

#include "ManagerMessages.h"
#include "Package.h"
#include "PackageListItem.h"
#include "SessionTypes.h"

struct ComponentInfo
{
    // PACKAGE_BINARY, PACKAGE_SOURCE or PACKAGE_DOCUMENTATION, and the
    // code's name as the record's log lines write it.
    char code;
    const char* codeName;
    // "BIN", "SRC" or "DOC": the component's folder in the registry, its
    // word on the scripts' command lines and in the session names.
    const char* folder;
    // "binary", "source" or "documentation", as the log writes it.
    const char* word;
    // The folder below /boot/vorn that holds the downloaded archives.
    const char* archives;

    // The record's fields of the component.
    char (Package::*url)[PACKAGE_TEXT_LENGTH];
    uint8 Package::*hasURL;
    uint8 Package::*present;
    uint8 Package::*installed;
    uint8 Package::*canRevert;

    // A row's fields of the component, and the list column that shows the
    // state.
    char (PackageListItem::*rowState)[PACKAGELISTITEM_TEXT_LENGTH];
    uint8 PackageListItem::*rowCanRevert;
    int32 column;
    // The column's heading, which the package window's button also shows
    // when there is nothing to install.
    const char* title;

    char installSession;
    char removeSession;
    char upgradeSession;

    // The main window's Package menu: the three items of the component,
    // and the shortcut that the one the selected row allows gets.
    uint32 installItem;
    const char* installItemLabel;
    uint32 removeItem;
    const char* removeItemLabel;
    uint32 upgradeItem;
    const char* upgradeItemLabel;
    char shortcut;

    // The package window: the component's button, its state row and its
    // download row.
    uint32 buttonCode;
    const char* buttonName;
    const char* installLabel;
    const char* removeLabel;
    const char* stateLabelName;
    const char* stateLabel;
    const char* stateName;
    const char* urlLabelName;
    const char* urlLabel;
    const char* urlName;
    const char* urlKeyword;
};

// In the order the program shows the components, which is the order of
// their codes.
inline constexpr ComponentInfo PACKAGE_COMPONENT_TABLE[] = {
    {
        .code = PACKAGE_BINARY,
        .codeName = "PACKAGE_BINARY",
        .folder = "BIN",
        .word = "binary",
        .archives = "distfiles",
        .url = &Package::x86BinURL,
        .hasURL = &Package::hasX86BinURL,
        .present = &Package::binPresent,
        .installed = &Package::binInstalled,
        .canRevert = &Package::binCanRevert,
        .rowState = &PackageListItem::binaryState,
        .rowCanRevert = &PackageListItem::binCanRevert,
        .column = 3,
        .title = "Binary",
        .installSession = TERMINALSESSION_INSTALL_BIN,
        .removeSession = TERMINALSESSION_REMOVE_BIN,
        .upgradeSession = TERMINALSESSION_UPGRADE_BIN,
        .installItem = MSG_INSTALL_BIN,
        .installItemLabel = "Install Binary ...",
        .removeItem = MSG_REMOVE_BIN,
        .removeItemLabel = "Remove Binary ...",
        .upgradeItem = MSG_UPGRADE_BIN,
        .upgradeItemLabel = "Upgrade Binary ...",
        .shortcut = 'B',
        .buttonCode = MSG_COMPONENT_BIN,
        .buttonName = "InstallBin",
        .installLabel = "Install Binary",
        .removeLabel = "Remove Binary",
        .stateLabelName = "Binary",
        .stateLabel = "Binary:",
        .stateName = "BinInstalled",
        .urlLabelName = "BinURL",
        .urlLabel = "Binary URL:",
        .urlName = "binURL",
        .urlKeyword = "Binary Download",
    },
    {
        .code = PACKAGE_SOURCE,
        .codeName = "PACKAGE_SOURCE",
        .folder = "SRC",
        .word = "source",
        .archives = "sourcefiles",
        .url = &Package::x86SrcURL,
        .hasURL = &Package::hasX86SrcURL,
        .present = &Package::srcPresent,
        .installed = &Package::srcInstalled,
        .canRevert = &Package::srcCanRevert,
        .rowState = &PackageListItem::sourceState,
        .rowCanRevert = &PackageListItem::srcCanRevert,
        .column = 4,
        .title = "Source",
        .installSession = TERMINALSESSION_INSTALL_SRC,
        .removeSession = TERMINALSESSION_REMOVE_SRC,
        .upgradeSession = TERMINALSESSION_UPGRADE_SRC,
        .installItem = MSG_INSTALL_SRC,
        .installItemLabel = "Install Source ...",
        .removeItem = MSG_REMOVE_SRC,
        .removeItemLabel = "Remove Source ...",
        .upgradeItem = MSG_UPGRADE_SRC,
        .upgradeItemLabel = "Upgrade Source ...",
        .shortcut = 'S',
        .buttonCode = MSG_COMPONENT_SRC,
        .buttonName = "InstallSrc",
        .installLabel = "Install Source",
        .removeLabel = "Remove Source",
        .stateLabelName = "Source",
        .stateLabel = "Source:",
        .stateName = "SrcInstalled",
        .urlLabelName = "SrcURL",
        .urlLabel = "Source URL:",
        .urlName = "srcURL",
        .urlKeyword = "Source Download",
    },
    {
        .code = PACKAGE_DOCUMENTATION,
        .codeName = "PACKAGE_DOCUMENTATION",
        .folder = "DOC",
        .word = "documentation",
        .archives = "docfiles",
        .url = &Package::x86DocURL,
        .hasURL = &Package::hasX86DocURL,
        .present = &Package::docPresent,
        .installed = &Package::docInstalled,
        .canRevert = &Package::docCanRevert,
        .rowState = &PackageListItem::documentationState,
        .rowCanRevert = &PackageListItem::docCanRevert,
        .column = 5,
        .title = "Documentation",
        .installSession = TERMINALSESSION_INSTALL_DOC,
        .removeSession = TERMINALSESSION_REMOVE_DOC,
        .upgradeSession = TERMINALSESSION_UPGRADE_DOC,
        .installItem = MSG_INSTALL_DOC,
        .installItemLabel = "Install Documentation ...",
        .removeItem = MSG_REMOVE_DOC,
        .removeItemLabel = "Remove Documentation ...",
        .upgradeItem = MSG_UPGRADE_DOC,
        .upgradeItemLabel = "Upgrade Documentation ...",
        .shortcut = 'D',
        .buttonCode = MSG_COMPONENT_DOC,
        .buttonName = "InstallDoc",
        .installLabel = "Install Docs",
        .removeLabel = "Remove Docs",
        .stateLabelName = "Docs",
        .stateLabel = "Docs:",
        .stateName = "DocInstalled",
        .urlLabelName = "DocURL",
        .urlLabel = "Doc URL:",
        .urlName = "docURL",
        .urlKeyword = "Documentation Download",
    },
};

// The component whose field holds value, or null when none does: its code,
// a session type, a menu item or a button code.
template <typename T>
constexpr const ComponentInfo* FindComponent(T ComponentInfo::*field, std::type_identity_t<T> value)
{
    for (const ComponentInfo& info : PACKAGE_COMPONENT_TABLE) {
        if (info.*field == value)
            return &info;
    }
    return nullptr;
}

// The table lists the components in the order of PACKAGE_COMPONENTS, which
// every loop over the codes follows.
static_assert(std::size(PACKAGE_COMPONENT_TABLE) == std::size(PACKAGE_COMPONENTS));
static_assert(PACKAGE_COMPONENT_TABLE[0].code == PACKAGE_COMPONENTS[0] &&
              PACKAGE_COMPONENT_TABLE[1].code == PACKAGE_COMPONENTS[1] &&
              PACKAGE_COMPONENT_TABLE[2].code == PACKAGE_COMPONENTS[2]);
