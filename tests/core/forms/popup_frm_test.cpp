#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include "core/forms/popup_frm.h"
#include "forms_fixture.h"
#include "platform/widgets/form_look.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "support/wait.h"

using core::TPopupFrm;

namespace {

class RecordingPopupHost : public core::PopupHost {
public:
    int& popupTargetLeft() override { return target; }
    void RemovePopup(TPopupFrm* popup) override
    {
        removed.push_back(popup->text());
        for (auto it = popups.begin(); it != popups.end(); ++it)
            if (*it == popup) {
                (*it)->deleteLater();
                popups.erase(it);
                break;
            }
    }
    int target = -1;
    std::vector<TPopupFrm*> popups;
    std::vector<std::string> removed;
};

void dropDeferred()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Steps Timer0 until it hands over to Timer1; returns the positions passed.
std::vector<int> slide(TPopupFrm& p)
{
    std::vector<int> xs;
    for (int i = 0; i < 1000 && p.Timer0->isActive(); ++i) {
        p.Timer0Timer();
        xs.push_back(p.x());
    }
    return xs;
}

} // namespace

TEST(PopupFrm, ComponentsAndTimers)
{
    TPopupFrm p;
    EXPECT_EQ(p.size(), QSize(262, 38));
    EXPECT_TRUE(p.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(p.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(platform::AlphaBlend(&p));
    for (const char* name : {"BG", "Image1", "PopupText", "Bevel1", "Bevel2", "Bevel3", "Bevel4"})
        EXPECT_NE(p.findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(p.findChild<QTimer*>("Timer0")->interval(), 10);
    EXPECT_EQ(p.findChild<QTimer*>("Timer1")->interval(), 3000);
    EXPECT_EQ(p.findChild<QTimer*>("Timer2")->interval(), 100);
    EXPECT_FALSE(p.Timer1->isActive());
    EXPECT_FALSE(p.Timer2->isActive());
    p.setText("bob has signed in");
    EXPECT_EQ(p.text(), "bob has signed in");
}

TEST(PopupFrm, SlidesInHoldsFadesAndRemovesItselfThroughItsHost)
{
    RecordingPopupHost host;
    auto* p = new TPopupFrm(&host);
    host.popups.push_back(p);
    QPointer<TPopupFrm> alive(p);
    p->setText("bob has signed in");
    p->move(533, 400);
    p->show();

    // Shown: the target is the place it was given; it starts one width further right.
    EXPECT_EQ(host.target, 533);
    EXPECT_EQ(p->x(), 533 + 262);
    EXPECT_EQ(platform::AlphaBlendValue(p), 255);
    EXPECT_TRUE(p->Timer0->isActive());

    // 262 pixels: 26 steps of 10, one of 2, then a tick that finds it in place.
    const std::vector<int> xs = slide(*p);
    ASSERT_EQ(xs.size(), 28u);
    EXPECT_EQ(xs[0], 533 + 252);
    EXPECT_EQ(xs[25], 533 + 2);
    EXPECT_EQ(xs[26], 533);
    EXPECT_EQ(xs[27], 533);
    EXPECT_EQ(p->y(), 400);
    EXPECT_FALSE(p->Timer0->isActive());
    EXPECT_TRUE(p->Timer1->isActive());

    // The hold ends after one 3000 ms tick.
    p->Timer1Timer();
    EXPECT_FALSE(p->Timer1->isActive());
    EXPECT_TRUE(p->Timer2->isActive());

    // Sixteen fading steps of 15, then the removal.
    std::vector<int> alphas;
    while (p->Timer2->isActive() && alphas.size() < 100) {
        p->Timer2Timer();
        alphas.push_back(platform::AlphaBlendValue(p));
    }
    ASSERT_EQ(alphas.size(), 17u);
    EXPECT_EQ(alphas[0], 240);
    EXPECT_EQ(alphas[14], 30);
    EXPECT_EQ(alphas[15], 15);
    EXPECT_EQ(alphas[16], 15); // the removing tick changes nothing more
    ASSERT_EQ(host.removed, std::vector<std::string>{"bob has signed in"});
    EXPECT_FALSE(p->Timer1->isActive());
    dropDeferred();
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(host.popups.empty());
}

// The window system places a new window where it likes when it maps it (a window asked for
// beside the screen, as a notice's slide starts, goes to the top of the screen for some): the
// notice slides in at its own row all the same and ends at the place it was given; a restack
// while it slides moves its row.
TEST(PopupFrm, TheWindowSystemsPlaceAtMappingDoesNotCarryIntoTheSlide)
{
    RecordingPopupHost host;
    std::unique_ptr<TPopupFrm> p(new TPopupFrm(&host));
    p->setText("bob has signed out");
    p->move(533, 400);
    p->show();
    ASSERT_NE(p->windowHandle(), nullptr);
    // Mapped: the window system puts it at the top right of the screen.
    p->windowHandle()->setPosition(QPoint(533 + 262 - 40, 0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return p->y() == 0; }));
    std::vector<QPoint> places;
    for (int i = 0; i < 1000 && p->Timer0->isActive(); ++i) {
        p->Timer0Timer();
        places.push_back(p->pos());
        if (i == 5)
            p->setTop(362); // the notice below it went: one row down
    }
    ASSERT_GE(places.size(), 27u);
    for (std::size_t i = 0; i < places.size(); ++i)
        EXPECT_EQ(places[i].y(), i <= 5 ? 400 : 362) << i;
    EXPECT_EQ(places.front().x(), 533 + 252);
    EXPECT_EQ(p->pos(), QPoint(533, 362));
    EXPECT_EQ(p->top(), 362);
}

TEST(PopupFrm, WithoutAHostItRemovesItself)
{
    auto* p = new TPopupFrm();
    QPointer<TPopupFrm> alive(p);
    p->setText("Available");
    p->move(100, 50);
    p->show();
    EXPECT_EQ(p->targetLeft(), 100);
    slide(*p);
    EXPECT_EQ(p->x(), 100);
    p->Timer1Timer();
    while (p->Timer2->isActive())
        p->Timer2Timer();
    EXPECT_FALSE(p->isVisible());
    dropDeferred();
    EXPECT_TRUE(alive.isNull());
}

TEST(PopupFrm, NoticesShareTheirHostsTarget)
{
    RecordingPopupHost host;
    std::unique_ptr<TPopupFrm> first(new TPopupFrm(&host));
    std::unique_ptr<TPopupFrm> second(new TPopupFrm(&host));
    first->move(500, 300);
    first->show();
    slide(*first);
    // A later notice given another place moves the shared target: the first one follows it.
    second->move(480, 262);
    second->show();
    EXPECT_EQ(host.target, 480);
    first->Timer0->start();
    slide(*first);
    EXPECT_EQ(first->x(), 480);
}

// Runs a shown notice to its end: slide, hold, fade.
void runOut(TPopupFrm& p)
{
    slide(p);
    p.Timer1Timer();
    for (int i = 0; i < 100 && p.Timer2->isActive(); ++i)
        p.Timer2Timer();
}

TEST(PopupFrm, TheNoticeThatEndsIsRemovedEvenWhenAnOlderOneHasTheSameText)
{
    RecordingPopupHost host;
    auto* older = new TPopupFrm(&host);
    auto* newer = new TPopupFrm(&host);
    QPointer<TPopupFrm> olderAlive(older);
    QPointer<TPopupFrm> newerAlive(newer);
    for (TPopupFrm* p : {older, newer}) {
        host.popups.push_back(p);
        p->setText("bob has signed in");
        p->move(500, 300);
        p->show();
    }
    // The newer one ends first (the older one was held back).
    runOut(*newer);
    EXPECT_EQ(host.removed, std::vector<std::string>{"bob has signed in"});
    EXPECT_EQ(host.popups, std::vector<TPopupFrm*>{older});
    // Freed only once its own handler has returned.
    EXPECT_FALSE(newerAlive.isNull());
    dropDeferred();
    EXPECT_TRUE(newerAlive.isNull());
    ASSERT_FALSE(olderAlive.isNull());
    EXPECT_EQ(platform::AlphaBlendValue(older), 255);

    // A further fading tick of the ended notice asks for nothing more.
    runOut(*older);
    older->Timer2Timer();
    EXPECT_EQ(host.removed.size(), 2u);
    dropDeferred();
    EXPECT_TRUE(olderAlive.isNull());
    EXPECT_TRUE(host.popups.empty());
}

TEST(PopupFrm, LooksFinished)
{
    TPopupFrm p;
    p.setText("bob has signed in");
    p.show();
    p.Timer0->stop();
    formstest::savePng(p, "popup.png");
    // The text is drawn over the background, inside the frame.
    const QImage image = p.grab().toImage();
    EXPECT_EQ(image.size(), QSize(262, 38));
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(0x6A, 0x8C, 0xBE));
    EXPECT_EQ(QColor(image.pixel(261, 37)), QColor(0x6A, 0x8C, 0xBE));
}
