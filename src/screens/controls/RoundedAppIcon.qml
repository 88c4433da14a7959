import QtQuick

// The application icon with rounded corners (drawn in C++: Qt 6.4 has no
// shader effect for masks).
Image {
    id: icon
    property int size: 44
    property int cornerRadius: 10
    width: size
    height: size
    sourceSize.width: size
    sourceSize.height: size
    source: "image://tavri/appicon/" + cornerRadius + "/" + size
    fillMode: Image.PreserveAspectFit
    smooth: true
    Accessible.role: Accessible.Graphic
    Accessible.name: "Ícone do TAVRIMAIL"
}
