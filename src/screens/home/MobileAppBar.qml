import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// The app bar of the narrow layouts: menu button (opens the drawer), the
// folder's name, search and sync.
ToolBar {
    id: bar
    objectName: "mobileAppBar"
    property string folderName
    property bool syncing: false
    signal menuRequested()
    signal searchRequested()
    signal syncRequested()
    implicitHeight: 64

    background: Rectangle {
        color: Theme.appBarBackground
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 4
        IconToolButton {
            objectName: "drawerButton"
            iconName: "menu"
            tip: "Abrir menu"
            iconColor: Theme.appBarForeground
            onClicked: bar.menuRequested()
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.leftMargin: 8
            text: bar.folderName
            font.pixelSize: 22
            font.weight: Font.Bold
            elide: Text.ElideRight
            color: Theme.appBarForeground
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        IconToolButton {
            objectName: "appBarSearchButton"
            iconName: "search"
            tip: "Pesquisar"
            iconColor: Theme.appBarForeground
            onClicked: bar.searchRequested()
        }
        SyncButton {
            objectName: "appBarSyncButton"
            syncing: bar.syncing
            onClicked: bar.syncRequested()
        }
    }
}
