/*
 * Lets the user choose which creatures play and in what order, and jump to one by searching. The
 * setting controls write to the shared store, and the store's observer calls refreshSettings,
 * which sets the widgets from the stored values. Search takes a separate path: each text change
 * rebuilds the result rows, and a click on a row moves the previews and then emits creatureChosen.
 * The widgets have to exist before the observer is registered, and the observer has to be removed
 * before the pane is gone.
 */
#include "ui/CollectionPane.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"
#include "preview/ColorConversion.h"
#include "preview/LivePreviewController.h"
#include "settings/VyrnStatePersistence.h"
#include "shapes/VyrnGeneration.h"
#include "ui/Theme.h"

using umbrascope::preview::LivePreviewController;
using umbrascope::preview::toQColor;

namespace umbrascope::ui {

namespace {

using platform::qstr;

QString creaturesText(qint64 n) { return QStringLiteral("%1 creatures").arg(n); }

QString orderDescription(PlaybackOrder order) {
    switch (order) {
        case PlaybackOrder::closest: return QStringLiteral("Morphs smoothly between similar shapes.");
        case PlaybackOrder::dex: return QStringLiteral("Steps through every creature from #1 to #1025.");
        case PlaybackOrder::random: return QStringLiteral("Picks a surprise creature on every morph.");
    }
    // Reached only by a value outside the three cases; the description is then empty.
    return {};
}

// Gives the position of a value in allCases, which is also its segment in a picker, because the
// labels are added in that same order. A value that is not in the list gives the list's size, one
// past the last segment.
template <class E>
int indexOf(E value) {
    const auto cases = allCases<E>();
    return static_cast<int>(std::find(cases.begin(), cases.end(), value) - cases.begin());
}

}  // namespace

// The width of four is a minimum: 25 gives "#0025" and 1025 gives "#1025". The cast makes the
// argument match %lld on platforms where std::int64_t is long.
QString CollectionPane::numberText(std::int64_t id) { return QString::asprintf("#%04lld", static_cast<long long>(id)); }

// The pointers returned lead into dataset.items, so they are good only while the dataset lives and
// its items stay in place.
std::vector<const VyrnItem*> CollectionPane::searchResults(const VyrnDataset& dataset, const QString& query) {
    const QString q = query.trimmed().toLower();
    // Without this exit an empty query would match every name, since each string starts with the
    // empty one.
    if (q.isEmpty()) return {};
    // The number typed, without its "#" and leading zeros: "#0025" and "025" both mean 25.
    QString typedNumber = q.startsWith(QLatin1Char('#')) ? q.mid(1) : q;
    while (typedNumber.size() > 1 && typedNumber.startsWith(QLatin1Char('0'))) typedNumber.remove(0, 1);
    // What the user most likely means comes first: the creature with exactly that number,
    // then names that start with the query, then every other match; library order within each.
    std::vector<const VyrnItem*> ranked[3];
    // The else-if chain puts an item in one group at most, so no creature is listed twice. For
    // "25", number 25 goes into the first group, while 125 and 1025 reach the last one, because
    // "#0125" and "#1025" contain "25".
    for (const VyrnItem& item : dataset.items) {
        const QString name = QString::fromStdString(item.name).toLower();
        const QString number = QString::number(item.id);
        if (number == typedNumber) ranked[0].push_back(&item);
        else if (name.startsWith(q)) ranked[1].push_back(&item);
        else if (name.contains(q) || number == q || numberText(item.id).contains(q)) ranked[2].push_back(&item);
    }
    // The limit is applied after ranking, not during the scan. An exact number late in the library
    // therefore still comes first, even if a dozen weaker matches precede it there.
    std::vector<const VyrnItem*> out;
    for (const auto& group : ranked)
        for (const VyrnItem* item : group)
            if (out.size() < kMaxResults) out.push_back(item);
    return out;
}

// Live previews are moved first; the saved position is written only when no engine is on screen.
void CollectionPane::jumpEverywhere(int index, LivePreviewController& previews) {
    previews.jumpTo(index);
    if (previews.onScreenEngine()) return;
    // No preview on screen: the next one, and the screen saver, start on this creature.
    VyrnPlaybackState state = VyrnStatePersistence::load().value_or(VyrnPlaybackState{});
    // Only the position and phase fields are replaced; whatever else was loaded is kept. If
    // nothing could be loaded, the state starts from its defaults.
    state.currentIndex = index;
    state.nextIndex = -1;  // let the engine choose what follows by its own order
    // The saved state may have been taken in the middle of a morph. Its progress belongs to the
    // old pair of creatures, so it is cleared together with the index.
    state.isMorphing = false;
    state.phaseTimeMs = 0;
    // A failed write shows in the window's save-failure line at the next settings save; the
    // jump itself still happens in every preview opened in this process.
    (void)VyrnStatePersistence::save(state);
}

// ---- SearchResultRow ----

SearchResultRow::SearchResultRow(const VyrnItem& item, QWidget* parent) : QAbstractButton(parent), index_(item.index) {
    setAttribute(Qt::WA_Hover);  // repaint the hover highlight
    setObjectName(QStringLiteral("searchRow_%1").arg(item.index));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // paintEvent does not draw this text; the name the user sees comes from the label below.
    setText(QString::fromStdString(item.name));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(8, 5, 8, 5);
    line->setSpacing(8);
    auto* number = makeLabel(CollectionPane::numberText(item.id), theme::monospaced(font()), theme::Ink::secondary, this);
    number->setObjectName(QStringLiteral("number"));
    auto* name = makeLabel(QString::fromStdString(item.name), font(), theme::Ink::primary, this);
    name->setObjectName(QStringLiteral("name"));
    line->addWidget(number);
    line->addWidget(name);
    line->addStretch(1);
    for (const RGBColor& c : {item.c1, item.c2}) {
        auto* dot = new QLabel(this);
        dot->setFixedSize(10, 10);
        const QColor colour = toQColor(c);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(colour.name()));
        dot->setProperty("dotColor", colour);
        line->addWidget(dot);
    }
    auto* gen = makeLabel(QStringLiteral("Gen %1").arg(VyrnGeneration::generationOf(item.id)), theme::captionFont(),
                          theme::Ink::tertiary, this);
    gen->setObjectName(QStringLiteral("generation"));
    line->addWidget(gen);
    // Makes the row act as one button, with hover and clicks going to it and not to the labels. It
    // has to run after the last label is added, and the cast skips the layout, which is also among
    // the children.
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o)) w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The vertical size policy is Fixed, so the height given here is the height of the row. The
// constructor installs the layout this relies on.
QSize SearchResultRow::sizeHint() const { return layout()->sizeHint(); }

// An idle row paints nothing of its own. Pressing takes precedence over hovering: alpha is 26/255,
// about 0.10, when pressed and 14/255, about 0.05, when hovered.
void SearchResultRow::paintEvent(QPaintEvent*) {
    if (!underMouse() && !isDown()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withOpacity(theme::primary(), (isDown() ? 26 : 14) / 255.0));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
}

// ---- CollectionPane ----

CollectionPane::CollectionPane(QWidget* parent, const VyrnDataset* dataset)
    : FormPane(parent), store_(VyrnSettingsStore::shared()), dataset_(dataset ? *dataset : VyrnDataset::shared()) {
    // dataset_ is a reference, not a copy, so a dataset passed in must outlive the pane.
    setObjectName(QStringLiteral("collectionPane"));

    auto* which = addSection(QStringLiteral("Which vyrn to show"));
    QStringList poolLabels;
    for (PoolMode m : allCases<PoolMode>()) poolLabels << qstr(collectionPaneLabel(m));
    poolMode_ = new SegmentedPicker(poolLabels);
    poolMode_->setObjectName(QStringLiteral("collectionPicker"));
    which->addRow(QStringLiteral("Collection"), poolMode_);
    activeCount_ = makeLabel({}, font(), theme::Ink::secondary);
    activeCount_->setObjectName(QStringLiteral("activeCount"));
    which->addRow(QStringLiteral("Active in Loop"), activeCount_);
    // The settings are copied at the moment of the click, so changes made elsewhere since the pane
    // was built are kept. The index can be used directly because the labels were added in allCases
    // order.
    connect(poolMode_, &SegmentedPicker::activated, this, [this](int i) {
        VyrnSettings next = store_.settings();
        next.poolMode = allCases<PoolMode>()[static_cast<std::size_t>(i)];
        store_.setSettings(next);
    });

    auto* generations = addSection(QStringLiteral("Generations"),
                                   QStringLiteral("Pick any combination of generations. Your screensaver picks up right "
                                                  "where it left off."));
    auto* grid = new QWidget();
    // Three columns where they fit, two (or one) on a narrow window.
    auto* cards = new CardGrid(3, 120, grid);
    cards->setContentsMargins(0, 4, 0, 4);
    for (const VyrnGeneration& g : VyrnGeneration::all()) {
        SelectableCard::Look look;
        look.radius = 8;
        look.padding = {10, 8, 10, 8};
        look.lineSpacing = 2;
        look.onBorderOpacity = 0.5;
        look.titleWeight = QFont::Medium;
        look.smallSubtitle = true;
        // Both end ids belong to the generation, hence the + 1: ids 1 to 151 make 151 creatures.
        auto* card = new SelectableCard(QStringLiteral("Gen %1").arg(g.number), creaturesText(g.maxID - g.minID + 1), look, grid);
        card->setObjectName(QStringLiteral("genCard_%1").arg(g.number));
        cards->addWidget(card);
        generationCards_[g.number] = card;
        // The number is captured by value, because g is only a loop reference. The handler changes
        // the store alone; the card's look follows in refreshSettings.
        connect(card, &QAbstractButton::clicked, this, [this, n = g.number] { store_.toggleGeneration(n); });
    }
    generations->addFullRow(grid, {10, 10, 10, 10});
    auto* buttonRow = new QWidget();
    auto* buttons = new FlowLayout(buttonRow, 8);
    // Capturing by reference is fine here because addButton is called only inside this
    // constructor. The actions themselves outlive it, so they capture just the pane.
    const auto addButton = [&](const QString& objectName, const QString& text, auto action) {
        auto* b = new QPushButton(text, buttonRow);
        b->setObjectName(objectName);
        b->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, action);
    };
    // Two separate writes where two fields change: a reader in between sees the mode first.
    addButton(QStringLiteral("allButton"), QStringLiteral("All 1,025"), [this] {
        VyrnSettings next = store_.settings();
        next.poolMode = PoolMode::all;
        store_.setSettings(next);
        // Read again so that the second write builds on what the store holds after the first one.
        next = store_.settings();
        next.selectedGenerations = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        store_.setSettings(next);
    });
    addButton(QStringLiteral("originalButton"), QStringLiteral("Original 151 (Gen 1)"), [this] {
        VyrnSettings next = store_.settings();
        next.poolMode = PoolMode::generations;
        store_.setSettings(next);
        next = store_.settings();
        next.selectedGenerations = {1};
        store_.setSettings(next);
    });
    addButton(QStringLiteral("favoritesButton"), QStringLiteral("Favorites (66)"), [this] {
        // selectedGenerations is left alone, so the earlier choice is still there when the mode
        // goes back to generations.
        VyrnSettings next = store_.settings();
        next.poolMode = PoolMode::popular;
        store_.setSettings(next);
    });
    generations->addFullRow(buttonRow);

    auto* orderSection = addSection(QStringLiteral("Order"));
    QStringList orderLabels;
    for (PlaybackOrder o : allCases<PlaybackOrder>()) orderLabels << qstr(label(o));
    order_ = new SegmentedPicker(orderLabels);
    order_->setObjectName(QStringLiteral("orderPicker"));
    orderSection->addRow(QStringLiteral("Playback Order"), order_);
    orderDescription_ = makeLabel({}, theme::captionFont(), theme::Ink::secondary);
    orderDescription_->setObjectName(QStringLiteral("orderDescription"));
    orderSection->addFullRow(orderDescription_);
    connect(order_, &SegmentedPicker::activated, this, [this](int index) {
        VyrnSettings next = store_.settings();
        next.order = allCases<PlaybackOrder>()[static_cast<std::size_t>(index)];
        store_.setSettings(next);
    });

    auto* jump = addSection(QStringLiteral("Jump to a vyrn"));
    jumpSection_ = jump;
    search_ = new QLineEdit();
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setPlaceholderText(QStringLiteral("Search by name or number (e.g. frillo, 150)\u2026"));
    search_->setClearButtonEnabled(true);
    jump->addFullRow(search_);
    // The rows and the "No matches" label share one box, so a single form row can be hidden while
    // nothing is being searched.
    auto* resultsBox = new QWidget();
    auto* resultsColumn = new QVBoxLayout(resultsBox);
    resultsColumn->setContentsMargins(0, 0, 0, 0);
    results_ = new QWidget(resultsBox);
    results_->setObjectName(QStringLiteral("searchResults"));
    resultRows_ = new QVBoxLayout(results_);
    resultRows_->setContentsMargins(0, 0, 0, 0);
    resultRows_->setSpacing(0);
    noMatches_ = makeLabel(QStringLiteral("No matches"), font(), theme::Ink::secondary, resultsBox);
    noMatches_->setObjectName(QStringLiteral("noMatches"));
    noMatches_->setContentsMargins(8, 4, 8, 4);
    resultsColumn->addWidget(results_);
    resultsColumn->addWidget(noMatches_);
    resultsRow_ = jump->addFullRow(resultsBox, {4, 0, 4, 6});
    resultsRow_->setObjectName(QStringLiteral("searchResultsRow"));
    connect(search_, &QLineEdit::textChanged, this, &CollectionPane::refreshResults);

    // Registered only now because refreshSettings uses the widgets created above. The two direct
    // calls set the first state; with an empty field, refreshResults hides the results row.
    observer_ = store_.addObserver([this] { refreshSettings(); });
    refreshSettings();
    refreshResults();
}

// The observer's lambda holds this pane's pointer, so it must not stay registered after the pane
// is destroyed.
CollectionPane::~CollectionPane() { store_.removeObserver(observer_); }

QString CollectionPane::searchText() const { return search_->text(); }
void CollectionPane::setSearchText(const QString& text) { search_->setText(text); }

int CollectionPane::activeCount() const {
    const VyrnSettings& s = store_.settings();
    return static_cast<int>(dataset_.buildPool(s.poolMode, s.selectedGenerations).closest.size());
}

void CollectionPane::refreshSettings() {
    const VyrnSettings& s = store_.settings();
    poolMode_->setCurrentIndex(indexOf(s.poolMode));
    activeCount_->setText(creaturesText(activeCount()));
    for (auto& [number, card] : generationCards_) {
        const bool chosen = std::find(s.selectedGenerations.begin(), s.selectedGenerations.end(), number) !=
                            s.selectedGenerations.end();
        // Mode "all" lights every card whatever the stored list says, and "generations" lights the
        // chosen ones. In any other mode no card is lit: with the popular pool and {1} stored,
        // even Gen 1 is off.
        card->setOn(s.poolMode == PoolMode::all || (s.poolMode == PoolMode::generations && chosen));
    }
    order_->setCurrentIndex(indexOf(s.order));
    orderDescription_->setText(orderDescription(s.order));
}

void CollectionPane::refreshResults() {
    // takeAt hands over the layout item, which does not own its widget. Deleting the item alone
    // would leave the old row behind as a child of results_.
    while (QLayoutItem* item = resultRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto found = searchResults(dataset_, search_->text());
    for (const VyrnItem* item : found) {
        auto* row = new SearchResultRow(*item, results_);
        resultRows_->addWidget(row);
        // The index is copied into the handler, so a click does not depend on the item pointer.
        connect(row, &QAbstractButton::clicked, this, [this, index = static_cast<int>(item->index)] {
            jumpEverywhere(index, LivePreviewController::shared());
            emit creatureChosen(index);
        });
    }
    // Uses the same trimming as searchResults, so a query of spaces counts as no search and hides
    // the row instead of showing "No matches".
    const bool searching = !search_->text().trimmed().isEmpty();
    noMatches_->setVisible(searching && found.empty());
    results_->setVisible(!found.empty());
    resultsRow_->setVisible(searching);
    // Keep the field and its results in sight: bring the section to the top of the pane.
    if (searching && isVisible())
        QTimer::singleShot(0, this, [this] {
            // The zero timer defers this to the event loop, after the current change is handled.
            // The position is measured within the scrolled content, so the present scroll offset
            // plays no part, and 8 pixels are left above the section. The result is kept in range:
            // a section at 300 asks for 292, or 250 if that is the maximum, and one at 5 gives 0.
            const int top = jumpSection_->mapTo(widget(), QPoint(0, 0)).y() - 8;
            verticalScrollBar()->setValue(std::min(verticalScrollBar()->maximum(), std::max(0, top)));
        });
}

}  // namespace umbrascope::ui
