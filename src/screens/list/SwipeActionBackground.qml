import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// The band under a row while it is swiped: icon and label in white on teal,
// at the side the row uncovers.
Rectangle {
    id: band
    property bool alignLeft: true
    property string iconName
    property string label
    radius: 8
    color: "#087968"
    Accessible.ignored: true

    RowLayout {
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: band.alignLeft ? parent.left : undefined
        anchors.right: band.alignLeft ? undefined : parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 8
        layoutDirection: band.alignLeft ? Qt.LeftToRight : Qt.RightToLeft
        MaterialIcon {
            name: band.iconName
            size: 22
            color: "white"
        }
        Label {
            textFormat: Text.PlainText
            text: band.label
            color: "white"
            font.pixelSize: 14
            font.weight: Font.Bold
        }
    }
}
