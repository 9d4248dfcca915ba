/*
 * Runs processComplexVerticesMap() on small scripts written into a temporary application folder
 * and compares the text it returns. The fixture points VORNV_APP_DIR at that folder and moves the
 * process into a second folder holding a decoy, so a lookup relative to the working folder would
 * show up as the text "decoy". The tests cover the shape and order in which the map reaches the
 * script, the empty map, failing scripts, a NUL byte in the text and a linked script folder.
 */
#include "script/processcomplexverticesmap.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using vornvtest::TempAppFolder;
using VerticesMap = QMap<QString, QList<QVector<QVector3D>>>;

const QString kScriptKey = QStringLiteral("extScripts/processComplexVerticesMap.js");

// The script is read below the application folder, not the working folder: the test works
// in a second folder that holds a decoy script.
class ProcessComplexVerticesMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VORNV_APP_DIR", QFile::encodeName(folder.path()));
        savedWorkingFolder = QDir::currentPath();
        workingFolder.writeFile(kScriptKey, "'decoy'");
        QDir::setCurrent(workingFolder.path());
    }
    void TearDown() override
    {
        // The working folder belongs to the whole process, so later tests would otherwise start in
        // this fixture's folder.
        QDir::setCurrent(savedWorkingFolder);
        qunsetenv("VORNV_APP_DIR");
    }
    void writeScript(const QByteArray &text) const { folder.writeFile(kScriptKey, text); }

    TempAppFolder folder;
    TempAppFolder workingFolder;
    QString savedWorkingFolder;
};

TEST_F(ProcessComplexVerticesMapTest, KeysReachTheScriptInPlainTextOrder)
{
    writeScript("var out = [];\n"
                "for (var key in dataMap) {\n"
                "  var paths = dataMap[key];\n"
                "  out.push(key + ':' + paths.length + ':' + paths.map(function (p) {\n"
                "    return p.map(function (q) { return q.x + ',' + q.y + ',' + q.z; }).join(' ');\n"
                "  }).join('|'));\n"
                "}\n"
                "outputFlag + '/' + out.join(';');\n");
    VerticesMap map;
    map.insert(QStringLiteral("drill2"), {{QVector3D(1.5f, -2.0f, 0.25f)}});
    // Keys sort as text: at the sixth character '1' comes before '2', so drill10 is listed first
    // although it was inserted second. Its second path is empty and leaves the bare '|' at the end
    // of the entry.
    map.insert(QStringLiteral("drill10"), {{QVector3D(0, 0, 0), QVector3D(3, 4, 5)}, {}});
    EXPECT_EQ(processComplexVerticesMap(map, QStringLiteral("GCode")),
              QStringLiteral("GCode/drill10:2:0,0,0 3,4,5|;drill2:1:1.5,-2,0.25"));
}

TEST_F(ProcessComplexVerticesMapTest, EmptyMapStillRunsTheScript)
{
    writeScript("'keys=' + Object.keys(dataMap).length + ' flag=' + outputFlag");
    EXPECT_EQ(processComplexVerticesMap({}, QStringLiteral("GCode")), QStringLiteral("keys=0 flag=GCode"));
}

TEST_F(ProcessComplexVerticesMapTest, FailuresGiveEmptyText)
{
    struct Row {
        const char *name;
        const char *script;  // null: no file
    };
    const Row rows[] = {
        {"missing file", nullptr},
        {"thrown error", "throw new Error('bad');"},
        {"syntax error", "var = ;"},
    };
    for (const Row &row : rows) {
        // The rows share one script file; removing it first keeps the null row free of a leftover
        // wherever it stands in the table.
        QFile::remove(folder.filePath(kScriptKey));
        if (row.script)
            writeScript(row.script);
        EXPECT_EQ(processComplexVerticesMap({}, QStringLiteral("GCode")), QString()) << row.name;
    }
}

TEST_F(ProcessComplexVerticesMapTest, TextIsCutAtTheFirstNulByte)
{
    const char text[] = "'G0 X1'\0 throw new Error('after');";
    // The explicit length carries the NUL and the throw behind it into the file; without it
    // QByteArray would stop at the NUL and the cut would go untested.
    writeScript(QByteArray(text, sizeof(text) - 1));
    EXPECT_EQ(processComplexVerticesMap({}, QStringLiteral("GCode")), QStringLiteral("G0 X1"));
}

TEST_F(ProcessComplexVerticesMapTest, ScriptLinkedOutOfTheFolderIsNotRun)
{
    // Starting from an empty folder leaves the name extScripts free for the link. The link leads
    // to the decoy, so following it would return "decoy" instead of empty text.
    QDir(folder.path()).removeRecursively();
    QDir().mkpath(folder.path());
    ASSERT_TRUE(QFile::link(workingFolder.filePath(QStringLiteral("extScripts")),
                            folder.filePath(QStringLiteral("extScripts"))));
    EXPECT_EQ(processComplexVerticesMap({}, QStringLiteral("GCode")), QString());
}

} // namespace
