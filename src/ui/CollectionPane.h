#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <map>
#include <vector>

#include "settings/VyrnSettingsStore.h"
#include "shapes/VyrnDataset.h"
#include "ui/WidgetKit.h"

class QVBoxLayout;

namespace umbrascope::preview {
class LivePreviewController;
}

namespace umbrascope::preview {
}

namespace umbrascope::preview {
}

namespace umbrascope::ui {
}

namespace umbrascope::ui {

// One search result: number, name, its two colours and its generation. Clicking jumps there.
class SearchResultRow : public QAbstractButton {
    Q_OBJECT

public:
    SearchResultRow(const VyrnItem& item, QWidget* parent = nullptr);
    std::int64_t itemIndex() const { return index_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t index_;
};

// Which creatures take part and in what order, and a search that jumps the previews.
class CollectionPane : public FormPane {
    Q_OBJECT

public:
    static constexpr std::size_t kMaxResults = 12;

    explicit CollectionPane(QWidget* parent = nullptr, const VyrnDataset* dataset = nullptr);
    ~CollectionPane() override;

    QString searchText() const;
    void setSearchText(const QString& text);

    // The creatures in the loop for the stored pool mode and generations.
    int activeCount() const;

    // Up to kMaxResults creatures whose lower-case name contains the trimmed, lower-case query,
    // whose number equals it, or whose "#0025" form contains it: the creature with that exact
    // number first, then names starting with the query, then the others; library order within.
    static std::vector<const VyrnItem*> searchResults(const VyrnDataset& dataset, const QString& query);

    // "#0025": the number with at least four digits.
    static QString numberText(std::int64_t id);

    // Makes the creature the one shown next everywhere: the live previews jump to it, and
    // when none is on screen the shared playback position is set to it.
    static void jumpEverywhere(int index, preview::LivePreviewController& previews);

signals:
    // A search result was clicked; the window shows the creature.
    void creatureChosen(int index);

private:
    void refreshSettings();
    void refreshResults();

    VyrnSettingsStore& store_;
    const VyrnDataset& dataset_;
    SegmentedPicker* poolMode_;
    QLabel* activeCount_;
    std::map<int, SelectableCard*> generationCards_;
    SegmentedPicker* order_;
    QLabel* orderDescription_;
    QLineEdit* search_;
    QWidget* results_;
    QLabel* noMatches_;
    QWidget* resultsRow_;
    FormSection* jumpSection_ = nullptr;
    QVBoxLayout* resultRows_;
    VyrnSettingsStore::ObserverId observer_ = 0;
};

}  // namespace umbrascope::ui
