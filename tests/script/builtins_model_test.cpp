/*
 * Exercises two built-ins through the host function table: one shapes a parameter record into a
 * machine model part, the other runs a script stored below the application folder. The model part
 * tests alternate between calls made without the lock and looks at systemParam made with
 * paramMutex held. The script tests write a file first, then judge the call by its result alone.
 */
#include "builtinsfixture.h"

#include "param/machinemodelpart.h"

namespace {

using builtinstest::BuiltinsTest;

// Expected length of the record's seven per-field lists. The item list is counted in parts
// instead, so it holds 1 while these hold 59.
constexpr int kFieldCount = 59;

TEST_F(BuiltinsTest, CreatMachineModelPartMakesOneDefaultPart)
{
    EXPECT_EQ(call(QStringLiteral("CreatMachineModelPart"), QString(), QString(), 500), QVariant(0));
    std::lock_guard<std::mutex> lock(paramMutex);
    const SystemParamStruct &record = systemParam[500];
    EXPECT_EQ(record.type, 9);
    EXPECT_EQ(record.classify, 2);
    ASSERT_EQ(record.item.size(), 1);
    // Asked before value() because converting a foreign type would yield a default-constructed
    // part, and the comparison below would then pass by accident.
    ASSERT_TRUE(record.item[0].canConvert<MACHINEMODELPART>());
    EXPECT_EQ(record.item[0].value<MACHINEMODELPART>(), MACHINEMODELPART());
    for (int size : {record.itemtitle.size(), record.itemdesc.size(), record.itemunit.size(), record.itemmin.size(),
                     record.itemmax.size(), record.itemtype.size(), record.itemversion.size()})
        EXPECT_EQ(size, kFieldCount);
}

TEST_F(BuiltinsTest, CreatMachineModelPartKeepsTheFirstOfSeveralParts)
{
    call(QStringLiteral("CreatMachineModelPart"), QString(), QString(), 500);
    MACHINEMODELPART first;
    // A name that differs from the default tells this part from the two default ones appended
    // behind it, so the last check shows which of the three survived.
    first.name = QStringLiteral("床身");
    {
        // The inner block gives the mutex back before the built-in runs again.
        std::lock_guard<std::mutex> lock(paramMutex);
        QVector<QVariant> &items = systemParam[500].item;
        items[0] = QVariant::fromValue(first);
        items.append(QVariant::fromValue(MACHINEMODELPART()));
        items.append(QVariant::fromValue(MACHINEMODELPART()));
    }
    call(QStringLiteral("CreatMachineModelPart"), QString(), QString(), 500);
    std::lock_guard<std::mutex> lock(paramMutex);
    ASSERT_EQ(systemParam[500].item.size(), 1);
    EXPECT_EQ(systemParam[500].item[0].value<MACHINEMODELPART>(), first);
}

TEST_F(BuiltinsTest, CreatMachineModelPartOutsideTheTableDoesNothing)
{
    EXPECT_EQ(call(QStringLiteral("CreatMachineModelPart"), QString(), QString(), 10000), QVariant(0));
    EXPECT_EQ(call(QStringLiteral("CreatMachineModelPart"), QString(), QString(), -1), QVariant(0));
}

TEST_F(BuiltinsTest, JavaScriptResults)
{
    const QString key = QStringLiteral("extScripts/extendWidgetFunc.js");
    // The working folder holds a decoy: the script is read below the application folder.
    workingFolder.writeFile(key, "'decoy'");
    EXPECT_EQ(call(QStringLiteral("JavaScript")), QVariant(-1));  // no script there

    // The three call arguments are visible to the script as variables, which gives "w|f|12". The
    // value of the last statement is the result, so a lone declaration gives an invalid QVariant,
    // while both kinds of error end as -1.
    const struct {
        const char *name;
        const char *script;
        QVariant expected;
    } rows[] = {
        {"string", "widgetName + '|' + widgetFunc + '|' + widgetParam", QStringLiteral("w|f|12")},
        {"number", "6 * 7", 42},
        {"undefined", "var a = 1;", QVariant()},
        {"thrown error", "throw new Error('x')", -1},
        {"syntax error", "var = ;", -1},
    };
    for (const auto &row : rows) {
        // Rewritten for each row, so the call has to pick up the current text of the script.
        appFolder.writeFile(key, row.script);
        EXPECT_EQ(call(QStringLiteral("JavaScript"), QStringLiteral("w"), QStringLiteral("f"), 12), row.expected)
            << row.name;
    }
}

TEST_F(BuiltinsTest, JavaScriptStateDoesNotSurviveACall)
{
    // The script looks for counter before setting it, so state left by the first call would turn
    // the second answer into 'kept'.
    appFolder.writeFile(QStringLiteral("extScripts/extendWidgetFunc.js"),
                        "var seen = typeof counter === 'undefined' ? 'fresh' : 'kept'; counter = 1; seen");
    EXPECT_EQ(call(QStringLiteral("JavaScript")), QVariant(QStringLiteral("fresh")));
    EXPECT_EQ(call(QStringLiteral("JavaScript")), QVariant(QStringLiteral("fresh")));
}

} // namespace
