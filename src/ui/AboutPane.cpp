#include "ui/AboutPane.h"

#include <QLayout>

#include "app/UpdaterManager.h"
#include "platform/Desktop.h"
#include "shapes/VyrnDataset.h"
#include "ui/SettingsNavigation.h"
#include "ui/Theme.h"

namespace umbrascope {

AboutPane::AboutPane(UpdaterManager& updaterManager, QWidget* parent) : FormPane(parent), updaterManager_(updaterManager) {
    setObjectName(QStringLiteral("aboutPane"));

    const auto value = [this](const QString& text, const QString& objectName = {}) {
        auto* label = makeLabel(text, font(), theme::secondary());
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (!objectName.isEmpty()) label->setObjectName(objectName);
        return label;
    };

    auto* about = addSection(QStringLiteral("Umbrascope for Linux"));
    about->addRow(QStringLiteral("Version"), value(AppVersion::versionString(), QStringLiteral("versionValue")));
    about->addRow(QStringLiteral("Creatures"),
                  value(QString::number(VyrnDataset::shared().count) + QStringLiteral(" outlines (Gen 1\u20139)"),
                        QStringLiteral("creaturesValue")));

    auto* updates = addSection(QStringLiteral("Updates"));
    automatic_ = new ToggleSwitch();
    automatic_->setObjectName(QStringLiteral("automaticChecksToggle"));
    updates->addRow(QStringLiteral("Automatically check for updates"), automatic_);
    check_ = new QPushButton(QStringLiteral("Check for Updates\u2026"));
    check_->setObjectName(QStringLiteral("checkForUpdatesButton"));
    updates->addFullRow(check_)->layout()->setAlignment(check_, Qt::AlignLeft);
    connect(automatic_, &QAbstractButton::clicked, this, [this](bool on) {
        updaterManager_.setAutomaticChecksEnabled(on);
        refreshUpdates();
    });
    connect(check_, &QPushButton::clicked, this, [this] { updaterManager_.requestUpdateCheck(); });
    connect(&updaterManager_, &UpdaterManager::canCheckForUpdatesChanged, this, &AboutPane::refreshUpdates);

    auto* keys = addSection(QStringLiteral("Fullscreen Preview Shortcuts"));
    const std::pair<const char*, const char*> shortcuts[] = {
        {"Next", "Space / \u2192"}, {"Previous", "\u2190"}, {"Pause / Resume", "P"}, {"Toggle Name", "H"},
        {"Exit Fullscreen", "Esc"}};
    for (const auto& [name, key] : shortcuts) {
        auto* keyLabel = makeLabel(QString::fromUtf8(key), theme::monospaced(font()), theme::secondary());
        keys->addRow(QString::fromUtf8(name), keyLabel);
    }

    auto* site = addSection(QStringLiteral("Website"));
    const std::tuple<QString, QString, const char*> links[] = {
        {QStringLiteral("downloadLink"), QStringLiteral("Download & Media Kit"), downloadUrl},
        {QStringLiteral("webVersionLink"), QStringLiteral("Play Web Version"), webVersionUrl},
        {QStringLiteral("homeLink"), QStringLiteral("More Experiments at ") + QString::fromLatin1(siteName), homeUrl},
    };
    for (const auto& [objectName, text, url] : links) {
        auto* link = new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));  // no mnemonic
        link->setObjectName(objectName);
        link->setProperty("link", true);
        link->setAccessibleName(text);
        link->setProperty("url", QString::fromLatin1(url));
        link->setCursor(Qt::PointingHandCursor);
        link->setToolTip(QString::fromLatin1(url));
        site->addFullRow(link, {12, 4, 12, 4})->layout()->setAlignment(link, Qt::AlignLeft);
        connect(link, &QPushButton::clicked, this, [u = std::string(url)] { platform::openUrl(u); });
    }

    refreshUpdates();
}

void AboutPane::refreshUpdates() {
    automatic_->setChecked(updaterManager_.automaticChecksEnabled());
    check_->setEnabled(updaterManager_.canCheckForUpdates());
}

}  // namespace umbrascope
