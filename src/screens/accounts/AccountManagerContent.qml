import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// The account manager: the accounts (switch, delete), the cache place, the
// synchronisation period and "Adicionar outra conta". The values are those of
// the moment the sheet opened; every action goes to the controller through
// AccountManagerState.
ColumnLayout {
    id: view
    required property AccountManagerState manager
    signal closeRequested()
    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 12
        Label {
            Layout.fillWidth: true
            text: "Contas de e-mail"
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.weight: Font.ExtraBold
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        IconToolButton {
            objectName: "accountManagerClose"
            iconName: "close"
            tip: "Fechar"
            onClicked: view.closeRequested()
        }
    }

    ListView {
        id: list
        objectName: "accountList"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, 360)
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        model: view.manager.rows
        ScrollBar.vertical: ScrollBar { policy: list.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        // This Qt's qmllint cannot follow the file's ids into a delegate
        // (no ComponentBehavior before Qt 6.5); the uses below are sound.
        // qmllint disable unqualified
        delegate: Column {
            id: entry
            required property int index
            required property var modelData
            width: list.width
            Rectangle {
                visible: entry.index > 0
                width: parent.width
                height: 1
                color: Theme.outlineVariant
            }
            AccountRow {
                objectName: "accountRow" + entry.index
                width: parent.width
                leftPadding: 20
                rightPadding: 12
                address: entry.modelData.address
                initial: entry.modelData.initial
                active: entry.modelData.active
                subtitle: entry.modelData.subtitle
                onClicked: view.manager.chooseAccount(address)
                onDeleteRequested: view.manager.deleteAccount(address)
            }
        }
        // qmllint enable unqualified
    }

    Rectangle {
        Layout.fillWidth: true
        height: 1
        color: Theme.outlineVariant
    }

    SettingsTile {
        objectName: "cacheTile"
        Layout.fillWidth: true
        leftPadding: 20
        rightPadding: 20
        iconName: "storage"
        title: "Local do cache"
        subtitle: view.manager.cacheSubtitle
        trailingIcon: "edit"
        onClicked: cacheDialog.open()
    }

    SettingsTile {
        objectName: "syncPeriodTile"
        Layout.fillWidth: true
        leftPadding: 20
        rightPadding: 20
        iconName: "date_range"
        title: "Período de sincronização"
        subtitle: view.manager.syncPeriodLabel
        trailingIcon: "chevron_right"
        onClicked: syncDialog.open()
    }

    BusyButton {
        objectName: "addAnotherAccount"
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.topMargin: 8
        iconName: "add"
        text: "Adicionar outra conta"
        onClicked: view.manager.addAccount()
    }

    CacheDirectoryDialog {
        id: cacheDialog
        directoryText: view.manager.cacheDialogText
        onAnswered: (answer) => {
            if (answer === "default") view.manager.useDefaultCacheDirectory()
            else if (answer === "select") view.manager.selectCacheDirectory()
        }
    }

    SyncPeriodDialog {
        id: syncDialog
        labels: view.manager.syncPeriodLabels
        currentIndex: view.manager.syncPeriodIndex
        onPeriodChosen: (index) => view.manager.chooseSyncPeriod(index)
    }
}
