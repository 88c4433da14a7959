pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// The search page over the folder's messages as they were when it opened:
// the matches follow the query as it is typed; choosing one closes the page
// and opens it, "Voltar" closes the page without a choice.
Page {
    id: page
    objectName: "searchPage"
    required property SearchSession session

    function close() {
        Bridge.closeSearch()
    }

    Component.onCompleted: Bridge.routeOpened(page)
    Component.onDestruction: Bridge.routeClosed(page)

    background: Rectangle { color: Theme.pageBackground }

    header: ToolBar {
        implicitHeight: 64
        focus: true  // a focus scope of its own, between the page and the field
        background: Rectangle { color: Theme.appBarBackground }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 4
            IconToolButton {
                objectName: "searchBackButton"
                iconName: "arrow_back"
                tip: "Voltar"
                iconColor: Theme.appBarForeground
                onClicked: page.close()
            }
            TextField {
                id: searchField
                objectName: "searchField"
                Layout.fillWidth: true
                // The field holds the page's focus from the start: the page
                // takes the keyboard as soon as it is pushed, while the push
                // transition still runs, and whatever is typed then belongs
                // to the query.
                focus: true
                placeholderText: page.session.fieldLabel
                text: page.session.query
                color: Theme.onSurface
                placeholderTextColor: Theme.onSurfaceVariant
                selectByMouse: true
                Accessible.name: page.session.fieldLabel
                onTextEdited: page.session.query = text
                Keys.onEscapePressed: page.close()
                Keys.onDownPressed: results.forceActiveFocus()
                background: Rectangle {
                    implicitHeight: 44
                    radius: 8
                    color: "transparent"
                    border.width: searchField.activeFocus ? 2 : 1
                    border.color: searchField.activeFocus ? Theme.primary : Theme.outline
                }
            }
            IconToolButton {
                objectName: "searchClearButton"
                visible: page.session.query !== ""
                iconName: "close"
                tip: "Limpar pesquisa"
                iconColor: Theme.appBarForeground
                onClicked: {
                    page.session.query = ""
                    searchField.forceActiveFocus()
                }
            }
        }
    }

    Label {
        objectName: "searchNoMatch"
        anchors.centerIn: parent
        visible: page.session.results.count === 0
        text: "Nenhum email encontrado."
        color: Theme.onSurfaceVariant
    }

    ListView {
        id: results
        objectName: "searchResults"
        anchors.fill: parent
        visible: page.session.results.count > 0
        clip: true
        model: page.session.results
        keyNavigationEnabled: true
        currentIndex: -1
        Accessible.role: Accessible.List
        Accessible.name: "Resultados da busca"
        ScrollBar.vertical: ScrollBar {}
        Keys.onReturnPressed: if (currentIndex >= 0) Bridge.chooseSearchResult(currentIndex)
        Keys.onEnterPressed: if (currentIndex >= 0) Bridge.chooseSearchResult(currentIndex)
        Keys.onEscapePressed: page.close()

        delegate: ItemDelegate {
            id: match
            required property int index
            required property string sender
            required property string subject
            required property string preview
            required property string timeText
            required property string initials
            required property string rowKey
            objectName: "searchResult_" + rowKey
            width: results.width
            padding: 12
            Accessible.name: subject + ", " + sender
            onClicked: Bridge.chooseSearchResult(match.index)
            background: Rectangle {
                color: match.hovered || (results.activeFocus && match.ListView.isCurrentItem)
                       ? Theme.surfaceContainerHigh : "transparent"
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 1
                    visible: match.index < results.count - 1
                    color: Theme.divider
                }
            }
            contentItem: RowLayout {
                spacing: 12
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 40
                    implicitHeight: 40
                    radius: 20
                    color: Theme.primaryContainer
                    Accessible.ignored: true
                    Label {
                        anchors.centerIn: parent
                        text: match.initials
                        textFormat: Text.PlainText
                        font.weight: Font.Bold
                        color: Theme.onPrimaryContainer
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: match.subject
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 15
                        color: Theme.onSurface
                    }
                    Label {
                        Layout.fillWidth: true
                        text: match.sender + " — " + match.preview
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        font.pixelSize: 13
                        color: Theme.onSurfaceVariant
                    }
                }
                Label {
                    Layout.alignment: Qt.AlignTop
                    text: match.timeText
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.onSurfaceVariant
                }
            }
        }
    }
}
