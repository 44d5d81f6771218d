/*
 * Drives a CollectionPane with real mouse and keyboard input and checks that its widgets, the
 * shared settings store and the recorded broadcasts agree. State runs both ways: a write to the
 * store must show up on the cards, the count label and the pickers, and a click on one of those
 * must reach the store. Broadcast counts rely on setPool() having emptied the recorded posts just
 * before the click under test. The search tests type into the field and read back the result rows;
 * the jump tests then follow a click on a row to a registered canvas or, with none on screen, to
 * the saved playback state.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <QScrollBar>

#include "preview/LivePreviewController.h"
#include "settings/VyrnStatePersistence.h"
#include "shapes/VyrnGeneration.h"
#include "ui/CollectionPane.h"
#include "ui/UiTestSupport.h"

using namespace umbrascope;
using umbrascope::engine::PlaybackStore;
using umbrascope::preview::LivePreviewController;
using umbrascope::ui::CollectionPane;
using umbrascope::ui::SearchResultRow;
using umbrascope::ui::SegmentedPicker;
using umbrascope::ui::SelectableCard;

// QtTest runs the private slots in the order declared and wraps init() and cleanup() around every
// test and every row of a _data table. Rows therefore never see each other's pane, but the store
// and the recording centre are shared objects and are only as fresh as init() makes them.
class CollectionPaneTest : public QObject {
    Q_OBJECT

    std::shared_ptr<const VyrnDataset> library = test::searchLibrary();
    // Declared after the library because members are destroyed in reverse order: the pane holds a
    // plain pointer from library.get(), so the dataset has to outlive it.
    std::unique_ptr<CollectionPane> pane;
    VyrnSettingsStore& store = VyrnSettingsStore::shared();
    test::RecordingCentre& centre = test::recordingCentre();

    // Searches below the current pane only, so a widget of a second pane built inside a test is
    // not found. Pointers it returns die with the pane in cleanup().
    template <class T>
    T* find(const QString& name) {
        return test::findNamed<T>(pane.get(), name);
    }
    // Writes mode and generations in a single store update, as a change from elsewhere in the
    // application would arrive, leaving the other settings alone. Clearing the posts last drops
    // the broadcast of this very write, so later counts start from zero.
    void setPool(PoolMode mode, std::vector<std::int64_t> generations) {
        VyrnSettings s = store.settings();
        s.poolMode = mode;
        s.selectedGenerations = std::move(generations);
        store.setSettings(s);
        centre.posts.clear();
    }
    // Numbers of the cards that are on, such as "2,9", or an empty string when none is. It walks
    // VyrnGeneration::all(), so the text follows that order and says nothing about the order of
    // the stored list.
    QString onCards() {
        QStringList on;
        for (const auto& g : VyrnGeneration::all())
            if (find<SelectableCard>(QStringLiteral("genCard_%1").arg(g.number))->isOn()) on << QString::number(g.number);
        return on.join(QLatin1Char(','));
    }
    // Clicks the middle of the segment as the picker itself lays it out, so the picker's own hit
    // testing is part of what is tested.
    void clickSegment(SegmentedPicker* picker, int i) {
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(i).center());
    }
    // Number texts of the result rows, in order.
    QStringList resultNumbers() {
        // The order comes from findChildren(), which walks the child list. Comparing ranks this
        // way works only while the rows are added to the container in result order.
        QStringList out;
        for (auto* row : find<QWidget>(QStringLiteral("searchResults"))->findChildren<SearchResultRow*>())
            out << row->findChild<QLabel*>(QStringLiteral("number"))->text();
        return out;
    }

private slots:
    void initTestCase() { test::applyTheme(); }
    void init() {
        // The store is reset before the pane is built, so the pane reads the reset settings from
        // the start. Waiting for exposure matters too: isVisible() and the click positions mean
        // something only once the window is shown and laid out.
        test::resetStore();
        pane = std::make_unique<CollectionPane>(nullptr, library.get());
        pane->resize(640, 1200);
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
    }
    void cleanup() { pane.reset(); }

    void countAndCardsFollowThePool_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("generations");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("cardsOn");
        QTest::addColumn<int>("segment");
        // The library holds ids 1 to 1025 and the extra 1100, which makes 1026. The last column is
        // the segment index: 0 for popular, 1 for all, 2 for generations.
        QTest::newRow("all: whole library, every card") << int(PoolMode::all) << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}
                                                        << "1026 creatures" << "1,2,3,4,5,6,7,8,9" << 1;
        QTest::newRow("all ignores the chosen generations") << int(PoolMode::all) << QList<int>{3}
                                                            << "1026 creatures" << "1,2,3,4,5,6,7,8,9" << 1;
        QTest::newRow("popular: no card on") << int(PoolMode::popular) << QList<int>{1, 2}
                                             << "66 creatures" << "" << 0;
        // 1100 lies in no generation and counts with the first.
        QTest::newRow("generation 1") << int(PoolMode::generations) << QList<int>{1} << "152 creatures" << "1" << 2;
        // Counts of the chosen generations add up, and the segment stays 2 however many are
        // chosen.
        QTest::newRow("generations 2 and 9") << int(PoolMode::generations) << QList<int>{2, 9}
                                             << "220 creatures" << "2,9" << 2;
    }
    void countAndCardsFollowThePool() {
        QFETCH(int, mode);
        QFETCH(QList<int>, generations);
        QFETCH(QString, count);
        QFETCH(QString, cardsOn);
        QFETCH(int, segment);
        // The table carries plain ints, while the store keeps its generations as 64-bit values, so
        // both columns are converted here.
        setPool(static_cast<PoolMode>(mode), std::vector<std::int64_t>(generations.begin(), generations.end()));
        QCOMPARE(find<QLabel>(QStringLiteral("activeCount"))->text(), count);
        QCOMPARE(onCards(), cardsOn);
        QCOMPARE(find<SegmentedPicker>(QStringLiteral("collectionPicker"))->currentIndex(), segment);
    }

    void cardsShowTheirGenerationSizes() {
        auto* card = find<SelectableCard>(QStringLiteral("genCard_4"));
        QCOMPARE(card->title(), QStringLiteral("Gen 4"));
        QVERIFY(card->findChildren<QLabel*>().size() >= 2);
        QStringList texts;
        // Gathers the text of every label on the card, so the check does not depend on which label
        // holds the size or on its object name.
        for (auto* l : card->findChildren<QLabel*>()) texts << l->text();
        QVERIFY(texts.contains(QStringLiteral("107 creatures")));
    }

    void cardClickTogglesTheGeneration() {
        // All nine generations are stored although the mode is all, so the click on card 3 has a
        // full list to take it from. That click must also switch the mode to generations;
        // otherwise every card would stay on. The second click adds 3 back.
        setPool(PoolMode::all, {1, 2, 3, 4, 5, 6, 7, 8, 9});
        QTest::mouseClick(find<SelectableCard>(QStringLiteral("genCard_3")), Qt::LeftButton);
        QCOMPARE(store.settings().poolMode, PoolMode::generations);
        QCOMPARE(onCards(), QStringLiteral("1,2,4,5,6,7,8,9"));
        QTest::mouseClick(find<SelectableCard>(QStringLiteral("genCard_3")), Qt::LeftButton);
        QCOMPARE(onCards(), QStringLiteral("1,2,3,4,5,6,7,8,9"));
    }

    void presetButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("startMode");
        QTest::addColumn<QList<int>>("startGenerations");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("generations");
        QTest::addColumn<int>("broadcasts");
        // The mode and the generations are written separately, and a write that changes nothing is
        // not broadcast. From {2, 3} both differ, giving 2; when both already match the count is
        // 0; from popular with {1} stored only the mode differs, giving 1.
        QTest::newRow("All 1,025 from a generation choice: two writes")
            << "allButton" << int(PoolMode::generations) << QList<int>{2, 3} << int(PoolMode::all)
            << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9} << 2;
        QTest::newRow("All 1,025 when already all: nothing written")
            << "allButton" << int(PoolMode::all) << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9} << int(PoolMode::all)
            << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9} << 0;
        QTest::newRow("Original 151 from all: two writes")
            << "originalButton" << int(PoolMode::all) << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}
            << int(PoolMode::generations) << QList<int>{1} << 2;
        QTest::newRow("Original 151 from popular with gen 1 chosen: one write")
            << "originalButton" << int(PoolMode::popular) << QList<int>{1} << int(PoolMode::generations) << QList<int>{1} << 1;
        QTest::newRow("Favorites keeps the generations")
            << "favoritesButton" << int(PoolMode::generations) << QList<int>{4, 6} << int(PoolMode::popular)
            << QList<int>{4, 6} << 1;
    }
    void presetButtons() {
        QFETCH(QString, button);
        QFETCH(int, startMode);
        QFETCH(QList<int>, startGenerations);
        QFETCH(int, mode);
        QFETCH(QList<int>, generations);
        QFETCH(int, broadcasts);
        setPool(static_cast<PoolMode>(startMode), std::vector<std::int64_t>(startGenerations.begin(), startGenerations.end()));
        QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton);
        QCOMPARE(store.settings().poolMode, static_cast<PoolMode>(mode));
        QCOMPARE(store.settings().selectedGenerations, std::vector<std::int64_t>(generations.begin(), generations.end()));
        // Holds just the broadcasts caused by the click, oldest first, so sent[0] is the state
        // after the first of two writes.
        const auto sent = centre.broadcastSettings();
        QCOMPARE(int(sent.size()), broadcasts);
        // A reader between the two writes sees the new mode with the old generations.
        if (broadcasts == 2) {
            QCOMPARE(sent[0].poolMode, static_cast<PoolMode>(mode));
            QCOMPARE(sent[0].selectedGenerations, std::vector<std::int64_t>(startGenerations.begin(), startGenerations.end()));
        }
    }

    void favoritesThenChooseGenerationsBringsTheChoiceBack() {
        setPool(PoolMode::generations, {5, 7});
        QTest::mouseClick(find<QPushButton>(QStringLiteral("favoritesButton")), Qt::LeftButton);
        QCOMPARE(onCards(), QString());
        // Favorites changed only the mode and left {5, 7} in the store, so going back to segment 2
        // needs no new choice. The count of 244 is the two generations together.
        clickSegment(find<SegmentedPicker>(QStringLiteral("collectionPicker")), 2);
        QCOMPARE(store.settings().poolMode, PoolMode::generations);
        QCOMPARE(onCards(), QStringLiteral("5,7"));
        QCOMPARE(find<QLabel>(QStringLiteral("activeCount"))->text(), QStringLiteral("244 creatures"));
    }

    void orderPickerAndDescription_data() {
        QTest::addColumn<int>("segment");
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("description");
        QTest::newRow("Smooth Flow") << 0 << int(PlaybackOrder::closest) << "Morphs smoothly between similar shapes.";
        QTest::newRow("In Order") << 1 << int(PlaybackOrder::dex) << "Steps through every creature from #1 to #1025.";
        QTest::newRow("Surprise Me") << 2 << int(PlaybackOrder::random) << "Picks a surprise creature on every morph.";
    }
    void orderPickerAndDescription() {
        QFETCH(int, segment);
        QFETCH(int, order);
        QFETCH(QString, description);
        auto* picker = find<SegmentedPicker>(QStringLiteral("orderPicker"));
        // Start elsewhere so every row is a real change.
        VyrnSettings s = store.settings();
        // For segment 0 the start is random, for the other two it is closest. Without this a row
        // could pass merely because its order was already set before the click.
        s.order = segment == 0 ? PlaybackOrder::random : PlaybackOrder::closest;
        store.setSettings(s);
        clickSegment(picker, segment);
        QCOMPARE(store.settings().order, static_cast<PlaybackOrder>(order));
        QCOMPARE(find<QLabel>(QStringLiteral("orderDescription"))->text(), description);
        // fromUtf8() gets only a pointer here and reads up to a null byte, so the text behind
        // label() has to be null-terminated.
        QCOMPARE(picker->label(segment), QString::fromUtf8(label(static_cast<PlaybackOrder>(order)).data()));
    }

    // In the "Fri" row, 700 comes before 25 in the library, so only the better rank of a name that
    // starts with the query puts #0025 first.
    void search_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("numbers");
        // The library runs from id 1025 down to 1, so within a rank results come highest first.
        // The exact number leads, then names starting with the query, then the rest.
        QTest::newRow("trimmed, lower-cased, prefix first") << "  Fri  " << QStringList{"#0025", "#0700"};
        QTest::newRow("upper case name") << "FRILLO" << QStringList{"#0025"};
        QTest::newRow("inner space stays") << "fri llo" << QStringList{};
        QTest::newRow("#0151 only") << "#0151" << QStringList{"#0151"};
        QTest::newRow("0151") << "0151" << QStringList{"#0151"};
        QTest::newRow("151") << "151" << QStringList{"#0151"};
        QTest::newRow("#0025") << "#0025" << QStringList{"#0025"};
        // Numbers are matched as four-digit text: "025" sits at the end of 1025 and at the start
        // of 0250 to 0259. With 25 itself in front that makes 1 + 1 + 10 = 12 rows.
        QTest::newRow("025: 25 itself, then zero-filled forms")
            << "025" << QStringList{"#0025", "#1025", "#0259", "#0258", "#0257", "#0256", "#0255", "#0254", "#0253",
                                    "#0252", "#0251", "#0250"};
        // Far more than twelve numbers contain a 1. The exact match takes the first place and the
        // other eleven follow in library order: 1100, then 1025 down to 1016.
        QTest::newRow("1 is capped at 12, #0001 first")
            << "1" << QStringList{"#0001", "#1100", "#1025", "#1024", "#1023", "#1022", "#1021", "#1020", "#1019",
                                  "#1018", "#1017", "#1016"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blank") << "   " << QStringList{};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }
    void search() {
        QFETCH(QString, query);
        QFETCH(QStringList, numbers);
        auto* field = find<QLineEdit>(QStringLiteral("searchField"));
        QCOMPARE(field->placeholderText(), QStringLiteral("Search by name or number (e.g. frillo, 150)\u2026"));
        field->setFocus();
        QTest::keyClicks(field, query);
        QCOMPARE(resultNumbers(), numbers);
        // Uses the same trimming the search is expected to apply. A blank query hides the whole
        // results row and the "no matches" label with it, while "zzz" shows both with no result
        // rows.
        const bool searching = !query.trimmed().isEmpty();
        QCOMPARE(find<QWidget>(QStringLiteral("searchResultsRow"))->isVisible(), searching);
        QCOMPARE(find<QLabel>(QStringLiteral("noMatches"))->isVisible(), searching && numbers.isEmpty());
    }

    void resultsScrollIntoView() {
        pane->resize(520, 420);  // the section starts below the fold
        QCoreApplication::processEvents();
        auto* field = find<QLineEdit>(QStringLiteral("searchField"));
        // Guards the premise: if the field were already in view at this size, the checks below
        // could pass without any scrolling.
        QVERIFY(field->mapTo(pane->viewport(), QPoint(0, 0)).y() > pane->viewport()->height());
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("ko"));
        // Scrolling may happen only after the event loop has run, so this polls instead of
        // checking once. The field and the first row must then both lie wholly inside the
        // viewport, in its own coordinates.
        QTRY_VERIFY(pane->verticalScrollBar()->value() > 0);
        const QRect viewport = pane->viewport()->rect();
        auto* first = find<QWidget>(QStringLiteral("searchResults"))->findChildren<SearchResultRow*>().first();
        QVERIFY(viewport.contains(QRect(field->mapTo(pane->viewport(), QPoint(0, 0)), field->size())));
        QVERIFY(viewport.contains(QRect(first->mapTo(pane->viewport(), QPoint(0, 0)), first->size())));
    }

    void resultRowShowsTheCreatureAndJumps() {
        QTest::keyClicks(find<QLineEdit>(QStringLiteral("searchField")), QStringLiteral("frillo"));
        QCoreApplication::processEvents();  // lay the rows out, as on screen
        auto rows = find<QWidget>(QStringLiteral("searchResults"))->findChildren<SearchResultRow*>();
        QCOMPARE(rows.size(), 1);
        SearchResultRow* row = rows.first();
        QCOMPARE(row->findChild<QLabel*>(QStringLiteral("name"))->text(), QStringLiteral("Frillo"));
        QCOMPARE(row->findChild<QLabel*>(QStringLiteral("generation"))->text(), QStringLiteral("Gen 1"));
        // Only labels carrying a valid dotColor property are dots; the name, number and generation
        // labels are passed over. The comparison covers both the colours and their order.
        QList<QColor> dots;
        for (auto* l : row->findChildren<QLabel*>())
            if (l->property("dotColor").isValid()) dots << l->property("dotColor").value<QColor>();
        QCOMPARE(dots, (QList<QColor>{QColor(25, 40, 200), QColor(255, 128, 0)}));

        VyrnCanvasView canvas(store.settings(), false, nullptr, {}, library.get());
        LivePreviewController::shared().registerView(&canvas);
        const VyrnSettings before = store.settings();
        // Hits the empty stretch of the row rather than a label, so the whole row has to react.
        // The registered canvas must head for this creature, while the query and the settings stay
        // as they were.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 140, row->height() / 2));  // the spacer
        QCOMPARE(canvas.engine().nextIndexValue(), int(row->itemIndex()));
        QCOMPARE(find<QLineEdit>(QStringLiteral("searchField"))->text(), QStringLiteral("frillo"));
        QCOMPARE(store.settings(), before);
    }

    void resultWithoutAnyPreviewSetsTheSharedPosition() {
        // States the precondition: with an engine on screen the click would steer that engine, and
        // the saved state checked below would not be what this test is about.
        QVERIFY(!LivePreviewController::shared().onScreenEngine());
        QTest::keyClicks(find<QLineEdit>(QStringLiteral("searchField")), QStringLiteral("frillo"));
        QCoreApplication::processEvents();
        SearchResultRow* row = find<QWidget>(QStringLiteral("searchResults"))->findChildren<SearchResultRow*>().first();
        // Created after the typing, so it counts only what the click emits.
        QSignalSpy chosen(pane.get(), &CollectionPane::creatureChosen);
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toInt(), int(row->itemIndex()));
        // Read back through the persistence layer instead of from the pane, which proves that the
        // choice was really stored. It has to be saved as settled on the creature, not in the
        // middle of a morph.
        const auto saved = VyrnStatePersistence::load();
        QVERIFY(saved);
        QCOMPARE(saved->currentIndex, row->itemIndex());
        QVERIFY(!saved->isMorphing);
        // A new preview over the same library starts on it.
        VyrnCanvasView next(store.settings(), false, nullptr, {.playback = PlaybackStore::user()}, library.get());
        QCOMPARE(next.engine().currentIndex(), int(row->itemIndex()));
    }

    void creatureOutsideEveryGenerationShowsGenOne() {
        QTest::keyClicks(find<QLineEdit>(QStringLiteral("searchField")), QStringLiteral("#1100"));
        auto rows = find<QWidget>(QStringLiteral("searchResults"))->findChildren<SearchResultRow*>();
        // The full number leaves one row, since no other number text in the library contains 1100.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first()->findChild<QLabel*>(QStringLiteral("generation"))->text(), QStringLiteral("Gen 1"));
    }

    void emptyLibrary() {
        // Kept in a local that is declared before the pane, because the pane is given only the raw
        // pointer.
        auto empty = VyrnDataset::empty();
        CollectionPane bare(nullptr, empty.get());
        QCOMPARE(bare.activeCount(), 0);
        // Line breaks and tabs around a pasted query go too.
        QCOMPARE(CollectionPane::searchResults(*library, QStringLiteral("\n\tFri \n")).size(), std::size_t(2));
        QVERIFY(CollectionPane::searchResults(*empty, QStringLiteral("1")).empty());
    }
};

QTEST_MAIN(CollectionPaneTest)
#include "CollectionPaneTest.moc"
