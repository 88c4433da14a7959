pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQml.Models
import Tavrimail

// The folder rail: brand and account menu, "Nova mensagem", the seven
// folders with their counts, and the accounts and theme entries.
Rectangle {
    id: rail
    objectName: inDrawer ? "drawerRail" : "folderRail"
    property bool inDrawer: false
    // A folder was chosen (the drawer closes on it, and on nothing else).
    signal folderChosen()
    signal themeSettingsRequested()
    color: inDrawer ? Theme.drawerBackground : Theme.surface
    implicitWidth: 252

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            RoundedAppIcon {
                size: 44
                cornerRadius: 10
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    text: "TAVRIMAIL"
                    font.pixelSize: 18
                    font.weight: Font.ExtraBold
                    color: Theme.onSurface
                }
                Label {
                    objectName: "activeAccountLabel"
                    Layout.fillWidth: true
                    text: Home.activeAccountLabel
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    color: Theme.onSurfaceVariant
                }
            }
            IconToolButton {
                id: accountMenuButton
                objectName: rail.inDrawer ? "drawerAccountMenuButton" : "accountMenuButton"
                iconName: "expand_more"
                tip: "Alternar conta"
                onClicked: accountMenu.popup(accountMenuButton, 0, accountMenuButton.height)
            }
        }

        Button {
            id: newMessageButton
            objectName: rail.inDrawer ? "drawerNewMessageButton" : "newMessageButton"
            Layout.fillWidth: true
            implicitHeight: 48
            Accessible.name: "Nova mensagem"
            onClicked: Home.compose()
            background: Rectangle {
                radius: 24
                color: newMessageButton.down ? Qt.darker(Theme.primary, 1.1) : Theme.primary
                border.width: newMessageButton.visualFocus ? 2 : 0
                border.color: Theme.onSurface
            }
            contentItem: RowLayout {
                spacing: 8
                Item { Layout.fillWidth: true }
                MaterialIcon { name: "edit"; size: 20; color: Theme.onPrimary }
                Label {
                    text: "Nova mensagem"
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    color: Theme.onPrimary
                }
                Item { Layout.fillWidth: true }
            }
        }

        ListView {
            id: folderList
            objectName: rail.inDrawer ? "drawerFolderList" : "folderList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 2
            model: Home.folders
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.List
            Accessible.name: "Pastas"
            delegate: FolderButton {
                id: folderEntry
                objectName: (rail.inDrawer ? "drawerFolder_" : "folder_") + folderName
                width: folderList.width
                onClicked: {
                    Home.selectFolder(folderEntry.folderName)
                    rail.folderChosen()
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.divider
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            ItemDelegate {
                id: accountsEntry
                objectName: rail.inDrawer ? "drawerAccountsEntry" : "accountsEntry"
                Layout.fillWidth: true
                implicitHeight: 44
                Accessible.name: Home.accountsEntryTitle
                onClicked: Home.accountsEntryPressed()
                background: Rectangle {
                    radius: 8
                    color: accountsEntry.hovered ? Theme.surfaceContainerHigh : "transparent"
                }
                contentItem: RowLayout {
                    spacing: 12
                    MaterialIcon { name: "manage_accounts"; size: 22; color: Theme.onSurfaceVariant }
                    Label {
                        objectName: rail.inDrawer ? "drawerAccountsEntryTitle" : "accountsEntryTitle"
                        Layout.fillWidth: true
                        text: Home.accountsEntryTitle
                        elide: Text.ElideRight
                        font.pixelSize: 14
                        color: Theme.onSurface
                    }
                }
            }
            IconToolButton {
                objectName: rail.inDrawer ? "drawerThemeButton" : "themeButton"
                iconName: Theme.dark ? "dark_mode" : "light_mode"
                tip: Theme.dark ? "Tema: Escuro" : "Tema: Claro"
                onClicked: rail.themeSettingsRequested()
            }
        }
    }

    Menu {
        id: accountMenu
        objectName: rail.inDrawer ? "drawerAccountMenu" : "accountMenu"
        onOpened: Bridge.routeOpened(accountMenu)
        onClosed: Bridge.routeClosed(accountMenu)

        Instantiator {
            model: Home.accounts
            delegate: MenuItem {
                id: accountItem
                required property string address
                required property bool active
                required property string value
                objectName: "accountMenuItem_" + address
                implicitHeight: 48
                Accessible.name: address
                onTriggered: Home.chooseAccountMenuValue(value)
                contentItem: RowLayout {
                    spacing: 12
                    MaterialIcon {
                        name: accountItem.active ? "check_circle" : "account_circle"
                        size: 20
                        color: accountItem.active ? Theme.primary : Theme.onSurfaceVariant
                    }
                    Label {
                        Layout.fillWidth: true
                        text: accountItem.address
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.onSurface
                    }
                }
            }
            onObjectAdded: function(index, object) { accountMenu.insertItem(index, object) }
            onObjectRemoved: function(index, object) { accountMenu.removeItem(object) }
        }
        MenuSeparator {
            objectName: "accountMenuDivider"
            visible: Home.accounts.count > 0
            height: visible ? 16 : 0
        }
        MenuItem {
            objectName: "accountMenuAdd"
            implicitHeight: 48
            Accessible.name: "Adicionar conta"
            onTriggered: Home.chooseAccountMenuValue("__add_account__")
            contentItem: RowLayout {
                spacing: 12
                MaterialIcon { name: "add"; size: 20; color: Theme.onSurfaceVariant }
                Label { Layout.fillWidth: true; text: "Adicionar conta"; color: Theme.onSurface }
            }
        }
        MenuItem {
            objectName: "accountMenuManage"
            visible: Home.accounts.count > 0
            height: visible ? implicitHeight : 0
            implicitHeight: 48
            Accessible.name: "Gerenciar contas"
            onTriggered: Home.chooseAccountMenuValue("__manage_accounts__")
            contentItem: RowLayout {
                spacing: 12
                MaterialIcon { name: "manage_accounts"; size: 20; color: Theme.onSurfaceVariant }
                Label { Layout.fillWidth: true; text: "Gerenciar contas"; color: Theme.onSurface }
            }
        }
    }
}
