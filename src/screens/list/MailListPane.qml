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
    // "Mover para outra caixa" asked for through a row's accessibility action.
    signal moveRequested()

    // The actions sheet of a row, as a long press opens it.
    function openRowActions(at: int) {
        Home.beginRowActions(at)
        pane.actionsRequested()
    }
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
                shortcut: "Ctrl+F"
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
            Accessible.description: "Atalhos: Ctrl+F ou /"
            ToolTip.visible: hovered && PopupOpenings.count === popupsWhenHovered
            ToolTip.text: "Buscar emails (Ctrl+F ou /)"
            ToolTip.delay: 600
            property int popupsWhenHovered: 0
            onHoveredChanged: popupsWhenHovered = PopupOpenings.count
            Accessible.onPressAction: ControlActivation.activate(searchEntry)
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
            // Tab reaches the list; Up and Down move between its rows.
            activeFocusOnTab: true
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
            // The context-menu key and Shift+F10 open the current row's actions.
            Keys.onPressed: function(event) {
                const menuKey = event.key === Qt.Key_Menu
                    || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
                if (!menuKey || currentIndex < 0) {
                    event.accepted = false
                    return
                }
                event.accepted = true
                pane.openRowActions(currentIndex)
            }

            delegate: MailListItem {
                width: ListView.view.width
                current: ListView.view.activeFocus && ListView.isCurrentItem
                onActionsRequested: function(at) { pane.openRowActions(at) }
                // The same entries as the actions sheet, on that row.
                onRowActionRequested: function(at, action) {
                    Home.beginRowActions(at)
                    if (action === 0) Home.archiveActionTarget()
                    else if (action === 1) pane.moveRequested()
                    else Home.removeActionTarget()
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
                    id: loadMoreButton
                    objectName: "loadMoreButton"
                    anchors.centerIn: parent
                    visible: !Home.syncing
                    flat: true
                    Accessible.name: "Carregar mais 20"
                    Accessible.onPressAction: ControlActivation.activate(loadMoreButton)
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
