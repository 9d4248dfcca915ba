// Key handlers of the main form: key bindings of the root widget, key-state bindings, the
// key capture into #9994 and #9995, and the key table.
#include "formfixture.h"

#include <QKeyEvent>

using namespace formtest;

namespace {

constexpr int kCounter = 1000;
constexpr int kKeyState = 1050;

// Drives the key handlers directly on a form without child widgets. Bindings go onto the root
// widget or into the key table, and the script /env/run adds 1 to parameter 1000, so counter()
// tells how many times an action really ran.
class KeysTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        defineGroup(kRunFlagsParam, 23, false);
        // -1 means that no capture is under way; with an index of 0 or more, presses would be
        // swallowed before reaching a binding.
        setValue(kKeyCaptureParam, -1);
        setValue(kCounter, 0);
        setValue(kKeyState, 0);
        folder.writeFile(QStringLiteral("/env/run"), "#1000=#1000+1\n");
        form = makeForm(1, {});
    }
    // Parses the description and stores the whole record in the root's property, so each call
    // replaces the earlier bindings. A failed assertion leaves only this helper; the calling test
    // would go on with the previous record.
    void bindRoot(const QString &description)
    {
        WidgetAttributeStruct record;
        ASSERT_TRUE(form->parseWidgetAttributes(description, &record));
        form->formWidget->setProperty("WidgetAttributeStruct", QVariant::fromValue(record));
    }
    // Calls the handler without focus or event delivery and returns whether it consumed the key.
    // The event's own text is empty, so a match can rest only on key and modifiers.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        return form->onKeyPress(&event);
    }
    bool release(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
        return form->onKeyRelease(&event);
    }
    static int counter() { return ParamHandle(kCounter).toInt(); }
    // Key table #9995: entries of (key text, action, tagged, interpreter number).
    static void setKeyTable(const QList<std::tuple<QString, QString, double, QString>> &entries)
    {
        defineGroup(kKeyTableParam, entries.size(), QVariant());
        // Held until the helper returns, so the four arrays change together; index j across item,
        // itemdesc, itemmin and itemunit forms one entry.
        std::lock_guard<std::mutex> lock(paramMutex);
        SystemParamStruct &table = systemParam[kKeyTableParam];
        for (int j = 0; j < entries.size(); ++j) {
            table.item[j] = std::get<0>(entries[j]);
            table.itemdesc[j] = std::get<1>(entries[j]);
            table.itemmin[j] = std::get<2>(entries[j]);
            table.itemunit[j] = std::get<3>(entries[j]);
        }
    }

    QtCustomForm *form = nullptr;
};

TEST_F(KeysTest, KeyTextsOfTheBindings)
{
    struct Row {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char *text;
    };
    const Row rows[] = {
        {Qt::Key_F5, Qt::NoModifier, "F5"},           {Qt::Key_S, Qt::ControlModifier, "Ctrl+S"},
        {Qt::Key_F13, Qt::ShiftModifier, "Shift+F13"}, {Qt::Key_Escape, Qt::NoModifier, "Esc"},
        {Qt::Key_5, Qt::KeypadModifier, "Num+5"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        bindRoot(QStringLiteral("-A(keyPressEvent.\"%1\":/env/run[0])").arg(QLatin1String(row.text)));
        // Reset per row, so that each key has to produce its own single run.
        setValue(kCounter, 0);
        EXPECT_TRUE(press(row.key, row.modifiers));
        EXPECT_EQ(counter(), 1);
    }
}

TEST_F(KeysTest, RootBindingRunsForItsKeyOnly)
{
    bindRoot(QStringLiteral("-A(keyPressEvent.\"F5\":/env/run[0])"));
    // Modifiers are part of the match: with Shift held, a binding for plain F5 does not fire. The
    // release below shows that a press binding ignores releases too.
    EXPECT_FALSE(press(Qt::Key_F5, Qt::ShiftModifier));
    EXPECT_FALSE(release(Qt::Key_F5));
    EXPECT_EQ(counter(), 0);
    EXPECT_TRUE(press(Qt::Key_F5));
    EXPECT_EQ(counter(), 1);
    interpreter1.busy = true;
    EXPECT_TRUE(press(Qt::Key_F5)) << "a busy target still consumes the key";
    interpreter1.busy = false;
    EXPECT_EQ(counter(), 1);
}

TEST_F(KeysTest, KeyStateBindingShowsHeldRepeatedAndReleased)
{
    // Both events write the same parameter: a first press gives 1, an auto-repeat press 2 and the
    // real release 0.
    bindRoot(QStringLiteral("-A(keyPressEvent.\"F6\"[0](#1050))-A(keyReleaseEvent.\"F6\"[0](#1050))"));
    EXPECT_TRUE(press(Qt::Key_F6));
    EXPECT_EQ(ParamHandle(kKeyState).toInt(), 1);
    EXPECT_TRUE(press(Qt::Key_F6, Qt::NoModifier, true));
    EXPECT_EQ(ParamHandle(kKeyState).toInt(), 2);
    EXPECT_TRUE(release(Qt::Key_F6, Qt::NoModifier, true));
    EXPECT_EQ(ParamHandle(kKeyState).toInt(), 2) << "an auto-repeat release writes nothing";
    EXPECT_TRUE(release(Qt::Key_F6));
    EXPECT_EQ(ParamHandle(kKeyState).toInt(), 0);
}

TEST_F(KeysTest, CaptureStoresTheReleasedKeyText)
{
    const QString ctrlK = QStringLiteral("Ctrl+K");
    // Covers both ways to end a capture. The binding, group and table are set up again in each
    // pass because the previous one changed them.
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Ctrl+K");
        // Bound to the very key being captured, so a counter of 0 proves that capture comes before
        // bindings.
        bindRoot(QStringLiteral("-A(keyPressEvent.\"Ctrl+K\":/env/run[0])"));
        defineGroup(kKeyCaptureParam, 2, QStringLiteral("F1"));
        setKeyTable({{QStringLiteral("F2"), {}, 0, {}}, {ctrlK, {}, 0, {}}, {{}, {}, 0, {}}, {QStringLiteral("F9"), {}, 0, {}}});
        // The target is entry 3 of the group whose number is held in kKeyTableParam, here the
        // table itself. That entry starts as F9, so both overwriting and clearing it are visible.
        setValue(kKeyCaptureParam, 3);
        setValue(kKeyTableParam, kKeyTableParam);
        {
            // The inner block releases the mutex before the handlers are called; std::mutex is not
            // recursive.
            std::lock_guard<std::mutex> lock(paramMutex);
            // Ctrl+K now stands in entry 1 of both groups. Storing it in entry 3 must empty both
            // duplicates, while F1 in entry 0 stays.
            systemParam[kKeyCaptureParam].item[1] = ctrlK;
        }
        EXPECT_TRUE(press(Qt::Key_K, Qt::ControlModifier)) << "presses are swallowed";
        EXPECT_EQ(counter(), 0);
        EXPECT_TRUE(release(Qt::Key_Control, Qt::ControlModifier));
        EXPECT_EQ(ParamHandle(kKeyCaptureParam).toInt(), 3) << "a lone modifier goes on capturing";
        EXPECT_TRUE(escape ? release(Qt::Key_Escape) : release(Qt::Key_K, Qt::ControlModifier));
        EXPECT_EQ(ParamHandle(kKeyCaptureParam).toInt(), -1);
        if (escape) {
            EXPECT_FALSE(ParamHandle(kKeyTableParam, 3).value().isValid());
            EXPECT_EQ(ParamHandle(kKeyTableParam, 1).toString(), ctrlK) << "Escape clears only the target";
        } else {
            EXPECT_EQ(ParamHandle(kKeyTableParam, 3).toString(), ctrlK);
            EXPECT_FALSE(ParamHandle(kKeyTableParam, 1).value().isValid());
            EXPECT_FALSE(ParamHandle(kKeyCaptureParam, 1).value().isValid());
            EXPECT_EQ(ParamHandle(kKeyCaptureParam, 0).toString(), QStringLiteral("F1"));
        }
    }
}

TEST_F(KeysTest, CaptureIntoAMissingItemStillEnds)
{
    setValue(kKeyCaptureParam, 50);
    setValue(kKeyTableParam, 20000);
    EXPECT_TRUE(release(Qt::Key_A));
    // The index returns to -1 even though nothing could be stored; otherwise the form would go on
    // swallowing keys.
    EXPECT_EQ(ParamHandle(kKeyCaptureParam).toInt(), -1);
}

TEST_F(KeysTest, KeyTableRunsAnEntryOnItsInterpreter)
{
    folder.writeFile(QStringLiteral("/env/f6"), "#1000=#1000+1\n");
    // unit is the entry's interpreter number, free the only interpreter left idle (null leaves all
    // three busy), runs the expected count and mdiPath the text expected in parameter 404.
    struct Row {
        const char *unit;
        QTExecute *free;
        int runs;
        const char *mdiPath;
    };
    const Row rows[] = {
        {"2", &interpreter2, 1, ""}, {"2", &interpreter1, 0, ""}, {"1", &interpreter1, 1, ""},
        {"3", &interpreter3, 1, ""}, {"0", nullptr, 0, "/env/f6"}, {"4", nullptr, 0, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.unit);
        // The first two entries are decoys: another key, and F6 with an empty action. The search
        // has to pass both to reach the third.
        setKeyTable({{QStringLiteral("F7"), QStringLiteral("/env/other"), 0, QStringLiteral("1")},
                     {QStringLiteral("F6"), QString(), 0, QStringLiteral("1")},
                     {QStringLiteral("F6"), QStringLiteral("/env/f6"), 0, QLatin1String(row.unit)}});
        setValue(kCounter, 0);
        setValue(404, QString());
        // With all others busy, a run can only have come from the free interpreter. Unit 2 with
        // only interpreter1 idle therefore gives 0 runs.
        for (QTExecute *interpreter : {&interpreter1, &interpreter2, &interpreter3})
            interpreter->busy = interpreter != row.free;
        // Only unit 4 leaves the key unconsumed. A busy target still consumes it, and unit 0
        // consumes it by putting the path into parameter 404 instead of running it.
        EXPECT_EQ(release(Qt::Key_F6), QLatin1String(row.unit) != QLatin1String("4"));
        EXPECT_EQ(counter(), row.runs);
        EXPECT_EQ(ParamHandle(404).toString(), QLatin1String(row.mdiPath));
    }
    // The last row has no free interpreter, so all three are still marked busy here.
    for (QTExecute *interpreter : {&interpreter1, &interpreter2, &interpreter3})
        interpreter->busy = false;
}

TEST_F(KeysTest, KeyTableEntryWithTagsRunsItsReleaseBindings)
{
    // A tagged value of 1 makes the action text be read as bindings. The first F8 entry yields
    // none, so the search continues to the second, where only the release binding runs although
    // its key text is "x".
    setKeyTable({{QStringLiteral("F8"), QStringLiteral("no tags here"), 1, QStringLiteral("1")},
                 {QStringLiteral("F8"), QStringLiteral("-A(keyPressEvent.\"x\":/env/run[0])-A(keyReleaseEvent.\"x\":/env/run[3])"),
                  1, QStringLiteral("1")}});
    // The entry's unit names interpreter1, so blocking it shows that the run came from the 3 in
    // the binding's brackets.
    interpreter1.busy = true;
    EXPECT_TRUE(release(Qt::Key_F8));
    interpreter1.busy = false;
    EXPECT_EQ(counter(), 1) << "the release binding ran on interpreter3, its params not compared";
}

TEST_F(KeysTest, RootReleaseBindingOnTheKeyTableTakesTheEntrysInterpreter)
{
    // The entry's key is F9 while F10 is released, so the table search cannot match; the action is
    // reached only through the root binding's reference to itemdesc0.
    setKeyTable({{QStringLiteral("F9"), QStringLiteral("/env/run"), 0, QStringLiteral("3")}});
    bindRoot(QStringLiteral("-A(keyReleaseEvent.\"F10\"[0](#9995_itemdesc0))"));
    interpreter1.busy = true;
    EXPECT_TRUE(release(Qt::Key_F10));
    interpreter1.busy = false;
    EXPECT_EQ(counter(), 1) << "mode 0 became interpreter3 through itemunit";
}

TEST_F(KeysTest, WithoutBindingsKeysPassOn)
{
    form->formWidget->setProperty("WidgetAttributeStruct", QVariant());
    EXPECT_FALSE(press(Qt::Key_A));
    EXPECT_FALSE(release(Qt::Key_A));
    EXPECT_FALSE(form->onKeyPress(nullptr));
    // An invalid value converts to 0, unlike the -1 from SetUp, so the same press that passed on
    // above is now swallowed.
    setValue(kKeyCaptureParam, QVariant());
    EXPECT_TRUE(press(Qt::Key_A)) << "an empty capture index reads as 0: a capture is under way";
}

} // namespace
