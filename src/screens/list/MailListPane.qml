import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// The middle pane: the folder's name with search and sync, the search entry,
// then the messages (with a load-more footer in "Entrada") or the empty view.
Rectangle {
    id: pane
    objectName: "mailListPane"
    color: Theme.pageBackground
    signal actionsRequested()
    property alias list: messageList

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                textFormat: Text.PlainText
                objectName: "listHeaderTitle"
                Layout.fillWidth: true
                text: Home.selectedFolderName
                font.pixelSize: 28
                font.weight: Font.ExtraBold
                elide: Text.ElideRight
                color: Theme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            IconToolButton {
                objectName: "listSearchButton"
                iconName: "search"
                tip: "Pesquisar"
                onClicked: Home.showSearch()
            }
            SyncButton {
                objectName: "listSyncButton"
                syncing: Home.syncing
                onClicked: Home.synchronize()
            }
        }

        AbstractButton {
            id: searchEntry
            objectName: "searchEntry"
            Layout.fillWidth: true
            implicitHeight: 44
            Accessible.role: Accessible.Button
            Accessible.name: "Buscar emails"
            onClicked: Home.showSearch()
            background: Rectangle {
                radius: 8
                color: Theme.surfaceContainerLow
                border.width: searchEntry.visualFocus ? 2 : 0
                border.color: Theme.primary
            }
            contentItem: RowLayout {
                spacing: 12
                MaterialIcon {
                    Layout.leftMargin: 12
                    name: "search"
                    size: 20
                    color: Theme.onSurfaceVariant
                }
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: "Buscar emails"
                    color: Theme.onSurfaceVariant
                }
            }
        }

        ListView {
            id: messageList
            objectName: "messageList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: Home.messages.count > 0
            clip: true
            spacing: 6
            model: Home.messages
            keyNavigationEnabled: true
            highlightFollowsCurrentItem: false
            currentIndex: -1
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: false
            Accessible.role: Accessible.List
            Accessible.name: "Emails em " + Home.selectedFolderName
            ScrollBar.vertical: ScrollBar {}

            // Scrolling near the end loads the next page.
            onContentYChanged: {
                const remaining = contentHeight - height - (contentY - originY)
                Home.listScrolled(remaining)
            }

            Keys.onReturnPressed: if (currentIndex >= 0) Home.openRow(currentIndex)
            Keys.onEnterPressed: if (currentIndex >= 0) Home.openRow(currentIndex)
            Keys.onDeletePressed: if (currentIndex >= 0) Home.removeRow(currentIndex)

            delegate: MailListItem {
                width: ListView.view.width
                current: ListView.view.activeFocus && ListView.isCurrentItem
                onActionsRequested: function(at) {
                    Home.beginRowActions(at)
                    pane.actionsRequested()
                }
            }

            footer: Item {
                objectName: "loadMoreFooter"
                width: parent ? parent.width : 0
                height: Home.hasMore ? 56 : 0
                visible: Home.hasMore
                SmallSpinner {
                    objectName: "loadMoreSpinner"
                    anchors.centerIn: parent
                    visible: Home.syncing
                    size: 22
                    stroke: 2
                }
                Button {
                    objectName: "loadMoreButton"
                    anchors.centerIn: parent
                    visible: !Home.syncing
                    flat: true
                    Accessible.name: "Carregar mais 20"
                    onClicked: Home.loadMore()
                    contentItem: RowLayout {
                        spacing: 6
                        MaterialIcon { name: "expand_more"; size: 20; color: Theme.primary }
                        Label { text: "Carregar mais 20"; color: Theme.primary; font.weight: Font.Bold }
                    }
                }
            }
        }

        EmptyMailbox {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: Home.messages.count === 0
        }
    }
}
