pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// The home screen: a spinner until the saved state is read, then the rail,
// the list and the reader laid out by width (rail beside the list from 980,
// reader beside the list from 680), with the drawer and app bar of the
// narrower layouts, the "Escrever" button, the snack bars and the sheets.
Item {
    id: home
    objectName: "homePage"
    readonly property bool wide: width >= 980
    readonly property bool withReader: width >= 680

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }

    Item {
        id: loading
        objectName: "startSpinner"
        anchors.fill: parent
        visible: !Home.restored
        BusyIndicator {
            anchors.centerIn: parent
            running: loading.visible
            Accessible.name: "Carregando"
        }
    }

    StackView {
        id: stack
        objectName: "homeStack"
        anchors.fill: parent
        visible: Home.restored
        initialItem: homeContent
    }

    Component {
        id: homeContent
        Page {
            objectName: "homeContent"
            background: Rectangle { color: Theme.pageBackground }
            header: MobileAppBar {
                visible: !home.wide
                height: visible ? 64 : 0
                folderName: Home.selectedFolderName
                syncing: Home.syncing
                onMenuRequested: drawer.open()
                onSearchRequested: Home.showSearch()
                onSyncRequested: Home.synchronize()
            }

            RowLayout {
                anchors.fill: parent
                spacing: 0
                FolderRail {
                    visible: home.wide
                    Layout.preferredWidth: 252
                    Layout.fillHeight: true
                    onThemeSettingsRequested: themeSheet.open()
                }
                MailListPane {
                    id: listPane
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    onActionsRequested: actionsSheet.open()
                }
                MessageReader {
                    id: readerPane
                    objectName: "readerPane"
                    visible: home.withReader
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 2
                    reader: Reader.pane
                    keysEnabled: Bridge.routeCount === 0
                    readonly property bool onScreen: visible && Home.restored
                    onOnScreenChanged: Reader.setPaneShown(onScreen)
                    Component.onCompleted: Reader.setPaneShown(onScreen)
                    Component.onDestruction: Reader.setPaneShown(false)
                }
            }

            Connections {
                target: home
                function onFocusListRequested() { listPane.list.forceActiveFocus() }
            }
        }
    }

    signal focusListRequested()

    Drawer {
        id: drawer
        objectName: "railDrawer"
        edge: Qt.LeftEdge
        width: 300
        height: home.height
        interactive: !home.wide && Home.restored
        onOpened: Bridge.routeOpened(drawer)
        onClosed: Bridge.routeClosed(drawer)
        background: Rectangle { color: Theme.drawerBackground }
        FolderRail {
            anchors.fill: parent
            inDrawer: true
            onFolderChosen: drawer.close()
            onThemeSettingsRequested: themeSheet.open()
        }
    }
    onWideChanged: if (wide) drawer.close()

    Button {
        id: fab
        objectName: "composeButton"
        visible: Home.restored && stack.depth === 1
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        implicitHeight: 56
        leftPadding: 16
        rightPadding: 20
        Accessible.name: "Escrever"
        onClicked: Home.compose()
        background: Rectangle {
            radius: 16
            color: fab.down ? Qt.darker(Theme.primaryContainer, 1.05) : Theme.primaryContainer
            border.width: fab.visualFocus ? 2 : 0
            border.color: Theme.onPrimaryContainer
            Rectangle {  // a soft shadow under the button
                z: -1
                anchors.fill: parent
                anchors.topMargin: 3
                anchors.bottomMargin: -3
                radius: 16
                color: Theme.shadow
                opacity: 0.18
            }
        }
        contentItem: RowLayout {
            spacing: 12
            MaterialIcon { name: "edit"; size: 24; color: Theme.onPrimaryContainer }
            Label {
                textFormat: Text.PlainText
                text: "Escrever"
                font.pixelSize: 14
                font.weight: Font.Bold
                color: Theme.onPrimaryContainer
            }
        }
    }

    SnackBarHost {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: fab.visible ? 84 : 16
    }

    ThemeSettingsSheet { id: themeSheet }
    MessageActionsSheet {
        id: actionsSheet
        onMoveRequested: moveSheet.open()
    }
    MoveSheet { id: moveSheet }
    ConfirmationDialog {}
    AccountSheet { id: accountSheet }
    AccountManagerSheet { id: accountManagerSheet }
    ComposerSheet { id: composerSheet }
    SystemPickers {}

    Component {
        id: searchPage
        MailSearchDelegate {}
    }
    Component {
        id: messagePage
        MessageScreen {}
    }
    AttachmentPreviewDialog {}

    Connections {
        target: Bridge
        function onAccountSheetRequested(initialEmail: string) {
            accountSheet.initialEmail = initialEmail
            accountSheet.open()
        }
        function onAccountManagerRequested() { accountManagerSheet.open() }
        function onComposerRequested() { composerSheet.open() }
        function onMessagePageRequested(reader: QtObject) {
            stack.push(messagePage, {"reader": reader})
        }
        function onSearchChanged() {
            const top = stack.currentItem
            if (Bridge.search) {
                stack.push(searchPage, {"session": Bridge.search})
            } else if (top && top.objectName === "searchPage") {
                stack.pop(StackView.Immediate)
                home.focusListRequested()
            }
        }
    }

    // Desktop keys. The search field takes "/" as text while it has focus.
    readonly property bool shortcutsEnabled: Home.restored && Bridge.routeCount === 0
    Shortcut {
        sequence: "Ctrl+N"
        enabled: home.shortcutsEnabled
        onActivated: Home.compose()
    }
    Shortcut {
        sequences: ["Ctrl+F", "/"]
        enabled: home.shortcutsEnabled
        onActivated: Home.showSearch()
    }
    Shortcut {
        sequence: "F5"
        enabled: home.shortcutsEnabled
        onActivated: Home.synchronize()
    }
    Shortcut {
        sequence: "Esc"
        enabled: Home.restored && Bridge.routeCount > 0
        onActivated: Bridge.closeTopmost()
    }
    Connections {
        target: Home
        function onRestoredChanged() { home.focusListRequested() }
    }
}
