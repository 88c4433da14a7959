import QtQuick
import Tavrimail

// The 58 × 58 picture of an attachment card: the image's thumbnail (decoded
// off the UI thread, already rounded) or, for other files and for images
// that do not decode, the file-type tile.
Item {
    id: preview
    property string thumbnail
    property string fileIcon
    property color iconColor
    readonly property bool showsThumbnail: thumbnail !== "" && image.status !== Image.Error
    implicitWidth: 58
    implicitHeight: 58
    Accessible.ignored: true

    Image {
        id: image
        objectName: "attachmentThumbnail"
        anchors.fill: parent
        visible: preview.showsThumbnail
        source: preview.thumbnail
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: 160
        smooth: true
    }
    Rectangle {
        objectName: "attachmentFileTile"
        anchors.fill: parent
        visible: !preview.showsThumbnail
        radius: 8
        color: Qt.rgba(preview.iconColor.r, preview.iconColor.g, preview.iconColor.b, 0.12)
        MaterialIcon {
            anchors.centerIn: parent
            name: preview.fileIcon
            size: 30
            color: preview.iconColor
        }
    }
}
