pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// Two segments, exactly one chosen: "Limpa" (the readable text) and "Bruta"
// (the message's source).
Rectangle {
    id: viewToggle
    property bool raw: false
    signal rawChosen(bool raw)
    implicitWidth: row.implicitWidth
    implicitHeight: 40
    radius: 20
    color: "transparent"
    border.color: Theme.outline
    border.width: 1
    Accessible.role: Accessible.Grouping
    Accessible.name: "Visualização da mensagem"

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: [
                { label: "Limpa", icon: "notes", raw: false, name: "viewClean" },
                { label: "Bruta", icon: "code", raw: true, name: "viewRaw" }
            ]
            delegate: AbstractButton {
                id: segment
                required property var modelData
                required property int index
                readonly property bool chosen: segment.modelData.raw === viewToggle.raw
                objectName: segment.modelData.name
                Layout.fillHeight: true
                checkable: true
                checked: chosen
                Accessible.role: Accessible.RadioButton
                Accessible.name: segment.modelData.label
                Accessible.checked: chosen
                onClicked: viewToggle.rawChosen(segment.modelData.raw)
                background: Rectangle {
                    color: segment.chosen ? Theme.secondaryContainer : "transparent"
                    radius: 20
                    // Square off the inner edges of the pill.
                    Rectangle {
                        visible: segment.chosen
                        color: parent.color
                        width: parent.radius
                        height: parent.height
                        x: segment.index === 0 ? parent.width - width : 0
                    }
                }
                leftPadding: 16
                rightPadding: 16
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                contentItem: RowLayout {
                    spacing: 8
                    MaterialIcon {
                        name: segment.modelData.icon
                        size: 18
                        color: segment.chosen ? Theme.onSecondaryContainer : Theme.onSurface
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: segment.modelData.label
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: segment.chosen ? Theme.onSecondaryContainer : Theme.onSurface
                    }
                }
            }
        }
    }
}
