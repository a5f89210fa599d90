#pragma once
// The about window: the product's title and version over its background picture, the rights
// and demo notices, and a link to the product's web site.

#include <string>

#include <QImage>
#include <QWidget>

namespace platform {
class Image;
class Label;
} // namespace platform

namespace core {

class TAboutFRM final : public QWidget {
    Q_OBJECT
public:
    static constexpr int FormWidth = 470;
    static constexpr int FormHeight = 300;
    static constexpr const char* TitleText = "Quorvale Messenger  -  Technical DEMO 1.0";
    static constexpr const char* CaptionText = "Quorvale Messenger D 1.0";
    static constexpr const char* NoteText = "A kind note from the author...";

    explicit TAboutFRM(QWidget* parent = nullptr);

    // The product's home page ("http://" + web address + "/").
    static std::string HomePage();

    // Opens the home page with the desktop's opener.
    void Label6Click();

    // The background picture (drawn here, the same on every run).
    static QImage BackgroundPicture(int width, int height);

    // Components.
    platform::Image* Image1;  // background picture
    platform::Label* Label1;  // title
    platform::Label* Label2;  // rights notice
    platform::Label* Label3;  // demo notice
    platform::Label* Label4;  // "A kind note from the author..."
    platform::Label* Label6;  // the web address, a link
};

} // namespace core
