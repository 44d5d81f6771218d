/*
 * Lays out the about page as form sections, from the version and library size down to the website
 * links. The constructor does nearly all the work; the update section exists only in builds that
 * offer updates and have an updater. Its two controls mirror the updater's state: clicks go to the
 * updater, and refreshUpdates reads the result back.
 */
#include "ui/AboutPane.h"

#include <QLayout>
#include <QSysInfo>
#include <algorithm>

#include "platform/Desktop.h"
#include "shapes/VyrnDataset.h"
#include "ui/SettingsNavigation.h"
#include "ui/Theme.h"

namespace umbrascope::ui {

// On other systems the text before the first space is kept; a name without a space is returned
// whole.
QString AboutPane::platformName() {
#ifdef Q_OS_LINUX
    return QStringLiteral("Linux");
#else
    // The system's pretty name is "<name> <release> (<version>)": keep the first word only.
    return QSysInfo::prettyProductName().section(QLatin1Char(' '), 0, 0);
#endif
}

AboutPane::AboutPane(ui::Updater* updater, QWidget* parent, bool offerUpdates) : FormPane(parent), updater_(updater) {
    setObjectName(QStringLiteral("aboutPane"));

    // Makes a value label whose text can be selected with the mouse, for copying the version, for
    // instance. The object name is optional.
    const auto value = [this](const QString& text, const QString& objectName = {}) {
        auto* label = makeLabel(text, font(), theme::Ink::secondary);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (!objectName.isEmpty()) label->setObjectName(objectName);
        return label;
    };

    auto* about = addSection(QStringLiteral("Umbrascope for ") + platformName());
    about->addRow(QStringLiteral("Version"), value(AppVersion::versionString(), QStringLiteral("versionValue")));
    // Reading the count loads the library if nothing has used it yet. When its files cannot be
    // used, the empty library makes this row say 0.
    about->addRow(QStringLiteral("Creatures"),
                  value(QString::number(VyrnDataset::shared().count) + QStringLiteral(" outlines (Gen 1\u20139)"),
                        QStringLiteral("creaturesValue")));

    // Without this section automatic_ and check_ stay null, so refreshUpdates must be called only
    // from within it.
    if (offerUpdates && updater_) {
        auto* updates = addSection(QStringLiteral("Updates"));
        automatic_ = new ToggleSwitch();
        automatic_->setObjectName(QStringLiteral("automaticChecksToggle"));
        automatic_->setAccessibleName(QStringLiteral("Automatically check for updates"));
        updates->addRow(QStringLiteral("Automatically check for updates"), automatic_);
        check_ = new QPushButton(QStringLiteral("Check for Updates\u2026"));
        check_->setObjectName(QStringLiteral("checkForUpdatesButton"));
        updates->addFullRow(check_)->layout()->setAlignment(check_, Qt::AlignLeft);
        // clicked comes from the user and not from setChecked, so the refresh below does not
        // trigger this handler again. Reading back afterwards makes the switch show what the
        // updater holds, even if it did not take the new value.
        connect(automatic_, &QAbstractButton::clicked, this, [this](bool on) {
            updater_->setAutomaticChecksEnabled(on);
            refreshUpdates();
        });
        connect(check_, &QPushButton::clicked, this, [this] { updater_->requestUpdateCheck(); });
        // Covers later changes only; the direct call after it sets the initial state.
        connect(updater_, &ui::Updater::canCheckForUpdatesChanged, this, &AboutPane::refreshUpdates);
        refreshUpdates();
    }

    auto* keys = addSection(QStringLiteral("Fullscreen Preview Shortcuts"));
    const std::pair<const char*, const char*> shortcuts[] = {
        {"Next", "Space / \u2192"}, {"Previous", "\u2190"}, {"Pause / Resume", "P"}, {"Toggle Name", "H"},
        {"Exit Fullscreen", "Esc"}};
    for (const auto& [name, key] : shortcuts) {
        // The literals hold arrows as UTF-8 bytes, so reading them as Latin-1 would garble them.
        const QString text = QString::fromUtf8(key);
        // Fixed-width fonts squeeze arrows into a letter's width, or lack them: arrows come
        // from the text font, at text size.
        const bool arrows = std::any_of(text.begin(), text.end(),
                                        [](QChar c) { return c.unicode() >= 0x2190 && c.unicode() <= 0x21ff; });
        // "Space / →" contains an arrow and so uses the text font as a whole, while "Esc" gets the
        // fixed-width one.
        const QFont keyFont = arrows ? font() : theme::fontCovering(theme::monospaced(font()), text, font());
        auto* keyLabel = makeLabel(text, keyFont, theme::Ink::secondary);
        keyLabel->setObjectName(QStringLiteral("shortcutKey"));
        keys->addRow(QString::fromUtf8(name), keyLabel);
    }

    auto* site = addSection(QStringLiteral("Website"));
    const std::tuple<QString, QString, const char*> links[] = {
        {QStringLiteral("downloadLink"), QStringLiteral("Download & Media Kit"), kDownloadUrl},
        {QStringLiteral("webVersionLink"), QStringLiteral("Play Web Version"), kWebVersionUrl},
        {QStringLiteral("homeLink"), QStringLiteral("More Experiments at ") + QString::fromLatin1(kSiteName), kHomeUrl},
    };
    for (const auto& [objectName, text, url] : links) {
        // Qt reads a single & in button text as a shortcut marker, so "Download & Media Kit" is
        // doubled to show one. The accessible name below takes the text undoubled.
        auto* link = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));  // no mnemonic
        link->setObjectName(objectName);
        link->setProperty("link", true);
        link->setAccessibleName(text);
        link->setProperty("url", QString::fromLatin1(url));
        link->setCursor(Qt::PointingHandCursor);
        link->setToolTip(QString::fromLatin1(url));
        site->addFullRow(link, {12, 4, 12, 4})->layout()->setAlignment(link, Qt::AlignLeft);
        // The handler runs long after this loop has ended, so it carries its own copy of the
        // address.
        connect(link, &QPushButton::clicked, this, [u = std::string(url)] { platform::openUrl(u); });
    }
}

// Requires both update controls to exist.
void AboutPane::refreshUpdates() {
    automatic_->setChecked(updater_->automaticChecksEnabled());
    check_->setEnabled(updater_->canCheckForUpdates());
}

}  // namespace umbrascope::ui
