/*
 * Checks the colours of the dark and light schemes by calculated contrast and by pixels grabbed
 * from real widgets, and checks that the scheme follows the desktop's preference. For the latter,
 * a portal object on the session bus answers the watcher's first question and later announces a
 * change, which travels through the watcher's signal to the theme and on to the open window. The
 * theme applies to the whole application and its colour functions answer for the scheme applied
 * last, so a test applies a scheme before it reads colours, and cleanup() returns to dark.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLabel>
#include <QtTest>

#include "ui/ColorSchemeWatcher.h"
#include "ui/SettingsView.h"
#include "ui/SettingsWindow.h"
#include "ui/SettingsWindowController.h"
#include "ui/Theme.h"
#include "ui/UiTestSupport.h"
#include "ui/WidgetKit.h"

using namespace umbrascope;
using umbrascope::ui::SelectableCard;
using umbrascope::ui::SettingsTab;
using umbrascope::ui::SettingsWindow;
using umbrascope::ui::SettingsWindowController;

// Stands in for the desktop portal's settings on the test's private session bus.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // 0 stands for no preference, 1 for dark and 2 for light, as portalAndGSettingsValues()
    // checks. The unsigned type matters, since it decides the D-Bus type that is sent.
    uint colorScheme = 0;

    void change(uint value) {
        // Stored before the signal goes out, so a listener that answers the signal with a new Read
        // already gets the new value.
        colorScheme = value;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        // Group, key, then the value wrapped once in a variant, unlike the reply of Read below,
        // which wraps it twice.
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        QDBusConnection::sessionBus().send(signal);
    }

public slots:
    // As older portals answer: the value wrapped twice.
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(colorScheme))));
        // A D-Bus variant must contain some value, so other settings get a text instead of an
        // invalid QVariant.
        return QDBusVariant(QString());
    }
};

// The portal is a member, so it stays alive for the whole run, while the bus holds only a pointer
// to it.
class ThemeTest : public QObject {
    Q_OBJECT

    FakePortal portal;

private slots:
    void initTestCase() {
        test::applyTheme();
        test::resetStore();
    }
    // Runs after each data row too, so a row in the light scheme does not affect what follows.
    void cleanup() { ui::theme::apply(*qApp, ui::theme::Scheme::dark); }

    // Every text colour against every background it is drawn on, in both schemes.
    void textContrast_data() {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QString>("ink");
        QTest::addColumn<QString>("background");
        // Two schemes, six inks and four backgrounds give 48 rows, named like "dark primary on
        // window". The scheme travels as an int, which needs no metatype registration for the
        // enum.
        for (const auto& [scheme, name] : {std::pair{ui::theme::Scheme::dark, "dark"}, std::pair{ui::theme::Scheme::light, "light"}})
            for (const char* ink : {"primary", "secondary", "tertiary", "link", "green", "red"})
                for (const char* background : {"window", "sidebar", "group", "selected card"})
                    QTest::addRow("%s %s on %s", name, ink, background) << int(scheme) << ink << background;
    }
    void textContrast() {
        QFETCH(int, scheme);
        QFETCH(QString, ink);
        QFETCH(QString, background);
        // Must come before the maps are filled, because they copy the colours of the scheme in
        // force at that moment.
        ui::theme::apply(*qApp, ui::theme::Scheme(scheme));
        const std::map<QString, QColor> inks{{"primary", ui::theme::primary()}, {"secondary", ui::theme::secondary()},
                                             {"tertiary", ui::theme::tertiary()}, {"link", ui::theme::link()},
                                             {"green", ui::theme::green()}, {"red", ui::theme::red()}};
        // A selected card is the group tinted with the accent at 14 %.
        const std::map<QString, QColor> backgrounds{
            {"window", ui::theme::windowBackground()},
            {"sidebar", ui::theme::sidebarBackground()},
            {"group", ui::theme::groupBackground()},
            {"selected card", ui::theme::blend(ui::theme::withOpacity(ui::theme::accent(), 0.14), ui::theme::groupBackground())}};
        // An ink may be partly transparent, so it is first mixed with its background. White at
        // half opacity on black is seen as a mid grey, and the contrast of that grey is what
        // counts.
        const QColor fg = ui::theme::blend(inks.at(ink), backgrounds.at(background));
        const double ratio = ui::theme::contrastRatio(fg, backgrounds.at(background));
        // 4.5 is the WCAG AA minimum for text of normal size.
        QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio, 'f', 2)));
    }

    void contrastRatioReference() {
        // The largest possible ratio: (1 + 0.05) / (0 + 0.05) = 21, from the luminances of white
        // and black.
        QCOMPARE(ui::theme::contrastRatio(Qt::black, Qt::white), 21.0);
        // This grey on white lies just under the limit of 4.5, so it shows that the calculation is
        // exact enough where textContrast() decides.
        QVERIFY(std::abs(ui::theme::contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white) - 4.48) < 0.01);
    }

    // Captions inside card buttons are drawn in their own colour, not the button's text colour.
    void cardCaptionsKeepTheSecondaryColour_data() {
        QTest::addColumn<int>("scheme");
        QTest::newRow("dark") << int(ui::theme::Scheme::dark);
        QTest::newRow("light") << int(ui::theme::Scheme::light);
    }
    void cardCaptionsKeepTheSecondaryColour() {
        QFETCH(int, scheme);
        ui::theme::apply(*qApp, ui::theme::Scheme(scheme));
        SelectableCard::Look look;
        look.smallSubtitle = true;
        SelectableCard card(QStringLiteral("Gen 1"), QStringLiteral("151 creatures"), look);
        card.resize(200, 60);
        card.setOn(true);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto* caption = card.findChild<QLabel*>(QStringLiteral("cardCaption"));
        QCOMPARE(caption->text(), QStringLiteral("151 creatures"));
        // The position is relative to the caption's parent, so the rectangle is right as long as
        // the caption is a direct child of the card.
        const QImage shot = card.grab(QRect(caption->pos(), caption->size())).toImage();
        // The text pixel farthest from the card's background is the caption colour itself.
        const QColor bg = shot.pixelColor(0, 0);
        // Starts at the background itself, with a distance of 0, so the first pixel that differs
        // replaces it.
        QColor ink = bg;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Smoothed edges mix text and background and so lie closer to the background. With
                // a background of grey 40, an edge of 90 is 50 away and a stroke of 160 is 120
                // away, so 160 remains. The absolute difference works for light text on dark and
                // the reverse.
                if (std::abs(qGray(c.rgb()) - qGray(bg.rgb())) > std::abs(qGray(ink.rgb()) - qGray(bg.rgb()))) ink = c;
            }
        // Thin strokes may not reach the full colour, so a gap of up to 23 grey levels is
        // accepted.
        QVERIFY2(std::abs(qGray(ink.rgb()) - qGray(ui::theme::secondary().rgb())) < 24,
                 qPrintable(ink.name() + QStringLiteral(" drawn, ") + ui::theme::secondary().name() + QStringLiteral(" asked")));
    }

    void portalAndGSettingsValues() {
        QCOMPARE(ui::ColorSchemeWatcher::fromPortalValue(1), ui::theme::Scheme::dark);
        QCOMPARE(ui::ColorSchemeWatcher::fromPortalValue(2), ui::theme::Scheme::light);
        QCOMPARE(ui::ColorSchemeWatcher::fromPortalValue(0), ui::theme::Scheme::dark);  // no preference: our default
        // The text comes with its quotes and perhaps a line end, and both have to be tolerated.
        QCOMPARE(ui::ColorSchemeWatcher::fromGSettingsText(QStringLiteral("'prefer-light'\n")), ui::theme::Scheme::light);
        QCOMPARE(ui::ColorSchemeWatcher::fromGSettingsText(QStringLiteral("'prefer-dark'")), ui::theme::Scheme::dark);
        QCOMPARE(ui::ColorSchemeWatcher::fromGSettingsText(QStringLiteral("'default'")), ui::theme::Scheme::dark);
        // Unknown text yields no scheme at all, unlike 'default', which is a valid answer and
        // means dark.
        QVERIFY(!ui::ColorSchemeWatcher::fromGSettingsText(QStringLiteral("No such key")));
    }

    // The desktop's preference, read from its portal, and a change of it while the window is open.
    void followsTheDesktopLive() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) QSKIP("needs a session bus (the suite runs under dbus-run-session)");
        // The slot is exported under its C++ name and the interface name given in Q_CLASSINFO, so
        // both are part of what the watcher calls. The object is registered before the service
        // name, so whoever sees the name also finds the object.
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        // Light differs from the dark default, so the first comparison can only pass if the portal
        // was really asked.
        portal.colorScheme = 2;

        ui::ColorSchemeWatcher watcher;
        watcher.start();
        // No events are processed in between, so start() must have the answer by the time it
        // returns.
        QCOMPARE(watcher.scheme(), ui::theme::Scheme::light);
        ui::theme::apply(*qApp, watcher.scheme());
        connect(&watcher, &ui::ColorSchemeWatcher::schemeChanged, qApp,
                [](ui::theme::Scheme s) { ui::theme::apply(*qApp, s); });

        SettingsWindowController::show(SettingsTab::about);
        SettingsWindow* window = SettingsWindowController::shared();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* version = window->findChild<QLabel*>(QStringLiteral("versionValue"));
        QCOMPARE(QApplication::palette().color(QPalette::Window), ui::theme::windowBackground());
        // A fixed brightness limit is needed as well, because the comparison above would also hold
        // if palette and theme were both dark.
        QVERIFY(qGray(QApplication::palette().color(QPalette::Window).rgb()) > 200);
        QCOMPARE(version->palette().color(QPalette::WindowText), ui::theme::secondary());
        // Copied now, since secondary() will answer for the dark scheme after the change.
        const QColor lightSecondary = ui::theme::secondary();

        portal.change(1);
        // The signal arrives over the bus through the event loop, so this waits and tries again
        // instead of comparing once.
        QTRY_COMPARE(watcher.scheme(), ui::theme::Scheme::dark);
        QVERIFY(qGray(QApplication::palette().color(QPalette::Window).rgb()) < 60);
        // The same label as before, in a window that was not reopened, must have taken over the
        // new colour.
        QCOMPARE(version->palette().color(QPalette::WindowText), ui::theme::secondary());
        QVERIFY(ui::theme::secondary() != lightSecondary);
        // What the window draws follows: its background is the dark one now.
        const QImage shot = window->grab().toImage();
        // Reads a point close to the bottom right corner, where the plain window background is
        // expected.
        QVERIFY(qGray(shot.pixel(shot.width() - 5, shot.height() - 5)) < 60);
        window->close();
        bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }
};

QTEST_MAIN(ThemeTest)
#include "ThemeTest.moc"
