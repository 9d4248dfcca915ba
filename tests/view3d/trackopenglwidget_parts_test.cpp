// The machine-model part list and the parts in the frame.
#include "framefixture.h"

#include "param/machinemodelpart.h"

#include <QFile>
#include <QOpenGLTexture>
#include <QTemporaryDir>

using viewtest::FrameFixture;

namespace {

// Only the two fields that decide whether and how a part loads are set; the tests change the
// others on the returned copy.
MACHINEMODELPART partRecord(const QString &name, const QString &modelFile)
{
    MACHINEMODELPART record;
    record.name = name;
    record.modelFile = modelFile;
    return record;
}

// A part list travels as plain QVariants, so a test can also append an entry that holds no record
// at all.
QVector<QVariant> records(const QVector<MACHINEMODELPART> &parts)
{
    QVector<QVariant> items;
    for (const MACHINEMODELPART &part : parts)
        items.append(QVariant::fromValue(part));
    return items;
}

QStringList names(trackOpenGLwidget &view)
{
    QStringList result;
    for (const QString &name : qAsConst(view.partNames))
        result << name;
    return result;
}

// A placed part: unit scale, translated by `x` along X.
MACHINEMODELPART placedPart(const QString &name, const char *x)
{
    // The path is made up from the name. The frame tests still expect one recorded draw for such a
    // visible part, so placement and colour can be checked without a mesh.
    MACHINEMODELPART record = partRecord(name, QStringLiteral("/missing/") + name + QStringLiteral(".stl"));
    // Entries 0 to 2 are the scale and entry 3 is the X translation. The loop indexes this array
    // up to kMachineModelTransformCount, so that constant must not exceed these nine texts.
    const char *texts[] = {"1", "1", "1", x, "0", "0", "0", "0", "0"};
    for (int k = 0; k < kMachineModelTransformCount; ++k)
        record.transform[k].expression = QLatin1String(texts[k]);
    record.colourRed = 255;
    record.colourGreen = 0;
    record.colourBlue = 0;
    record.brightness = 50;
    return record;
}

// Takes paramMutex itself, so a caller must not already hold it: a std::mutex cannot be locked
// twice by one thread. The parameter's item list is replaced in place, so a pointer to `item`
// given to syncParts earlier sees the new records.
void setPartList(int number, const QVector<MACHINEMODELPART> &parts)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[number].type = 9;
    systemParam[number].item = records(parts);
}

constexpr int kPartParam = 500;

} // namespace

// The list goes through three syncs. The first builds the parts, the second shows that the name
// belongs to the key, since A2 with A's file counts as a new part, and the third empties the view.
TEST(PartListTest, SyncKeepsOnePartPerKeyInRecordOrder)
{
    trackOpenGLwidget view;
    QVector<QVariant> items = records({partRecord("A", "/a.stl"), partRecord("A", "/a.stl"), partRecord("B", "/b.stl"),
                                       partRecord("C", "/c.stl"), partRecord("D", "")});
    items.append(QStringLiteral("not a record"));
    view.syncParts(&items);
    EXPECT_EQ(names(view), (QStringList{"A", "B", "C"})) << "a duplicate key loads once, no file no part";
    EXPECT_EQ(view.partSource, &items);
    ASSERT_EQ(view.partModels.size(), 3);
    EXPECT_EQ(view.partModels[0]->path, QStringLiteral("/a.stl"));
    // The pointers are kept from before the next sync, because comparing names alone could not
    // tell a kept model from one loaded again.
    Model *const b = view.partModels[1];
    Model *const c = view.partModels[2];

    // Both copies of A have to be renamed; with one left, key A would still be in the list and its
    // part would stay beside A2.
    items[0] = QVariant::fromValue(partRecord("A2", "/a.stl"));
    items[1] = QVariant::fromValue(partRecord("A2", "/a.stl"));
    view.syncParts(&items);
    EXPECT_EQ(names(view), (QStringList{"B", "C", "A2"})) << "a renamed record moves to the end";
    EXPECT_EQ(view.partModels[0], b) << "the others keep their models";
    EXPECT_EQ(view.partModels[1], c);

    // The list itself is not empty here: its two records lack a model file, and such a record
    // gives no part.
    QVector<QVariant> empty = records({partRecord("", ""), partRecord("X", "")});
    view.syncParts(&empty);
    EXPECT_TRUE(view.partModels.isEmpty()) << "all-empty records remove every part";
    EXPECT_TRUE(view.partNames.isEmpty());
}

// The OBJ names the MTL and the MTL names the PNG, so the texture is reached only if both
// references resolve inside the temporary folder. A texture counts as created once it owns a GL
// object, which takes a current context.
TEST_F(FrameFixture, PartsLoadWithTheViewsContextCurrent)
{
    vornvtest::TempAppFolder folder;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.save(folder.filePath(QStringLiteral("tex.png")));
    folder.writeFile(QStringLiteral("part.mtl"), "newmtl m\nmap_Kd tex.png\n");
    const QString path = folder.writeFile(QStringLiteral("part.obj"),
                                          "mtllib part.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                          "usemtl m\nf 1/1 2/2 3/3\n");
    QVector<QVariant> items = records({partRecord("P", path)});
    view.syncParts(&items);
    Model *model = view.partAt(0);
    ASSERT_NE(model, nullptr);
    // These two checks are ASSERTs because the next expectation indexes meshes[0] and textures[0].
    ASSERT_EQ(model->meshes.size(), 1);
    ASSERT_FALSE(model->meshes[0]->textures.isEmpty());
    EXPECT_TRUE(model->meshes[0]->textures[0].texture->isCreated()) << "the texture went to the view's context";
    // A null list is a valid argument and removes the loaded parts.
    view.syncParts(nullptr);
    EXPECT_EQ(view.partCount(), 0);
}

TEST_F(FrameFixture, ToolBuildPlacesAndDrawsPartsInOnePass)
{
    // The set is held in a named local so that it covers both the sync and the render; a temporary
    // would end at the semicolon.
    viewtest::SwitchSet installed(ViewBuildSwitches::tool);
    MACHINEMODELPART hidden = placedPart("hidden", "0");
    hidden.visible = false;
    MACHINEMODELPART glass = placedPart("glass", "5");
    glass.transparent = true;
    glass.brightness = 100;
    // The list order fixes the model indices used below: 0 is solid, 1 is hidden and 2 is glass.
    setPartList(kPartParam, {placedPart("solid", "10"), hidden, glass});
    view.syncParts(&systemParam[kPartParam].item);
    render();
    // The hidden part has a model as well: visibility decides about drawing, not about loading.
    ASSERT_EQ(view.partModels.size(), 3);
    EXPECT_TRUE(recorder.ofModel(view.partModels[1]).isEmpty()) << "an invisible part is not drawn";
    const QVector<DrawRecord> solid = recorder.ofModel(view.partModels[0]);
    ASSERT_EQ(solid.size(), 1);
    // QMatrix4x4::translate multiplies from the right, so the part is first moved by 10 in its own
    // space and then taken through the scene matrix.
    QMatrix4x4 expected = view.frame.sceneMatrix;
    expected.translate(10, 0, 0);
    EXPECT_TRUE(qFuzzyCompare(solid[0].matrix, expected)) << "M x P";
    EXPECT_EQ(solid[0].colour, QVector3D(1, 0, 0));
    EXPECT_FLOAT_EQ(solid[0].colourMatrix(0, 0), 1.0f) << "brightness 50";
    EXPECT_FLOAT_EQ(solid[0].selectMatrix(0, 0), 0.0f) << "lit colouring";
    EXPECT_FALSE(solid[0].blend);
    const QVector<DrawRecord> seeThrough = recorder.ofModel(view.partModels[2]);
    ASSERT_EQ(seeThrough.size(), 1);
    EXPECT_TRUE(seeThrough[0].blend);
    // With depth writing off, the glass does not keep later draws behind it from showing through.
    EXPECT_FALSE(seeThrough[0].depthWrite);
    // Brightness 50 gave a factor of 1, so 100 gives 100 / 50 = 2.
    EXPECT_FLOAT_EQ(seeThrough[0].colourMatrix(0, 0), 2.0f);
    EXPECT_FALSE(recorder.steps.contains(QStringLiteral("collisionPass")));
    EXPECT_TRUE(view.partTransforms.isEmpty()) << "no transform is stored without the collision check";
}

// In contrast to the tool set, the collision pass runs here and leaves one stored transform per
// part, which outlives the frame.
TEST_F(FrameFixture, FullBuildKeepsTheLastPlacementOfEachPart)
{
    MACHINEMODELPART moving = placedPart("moving", "10");
    setPartList(kPartParam, {moving, placedPart("other", "3")});
    view.syncParts(&systemParam[kPartParam].item);
    render();
    EXPECT_TRUE(recorder.steps.contains(QStringLiteral("collisionPass")));
    ASSERT_EQ(view.partTransforms.size(), 2);
    // Column 3 of the matrix is the translation, so the expression "10" appears as its x.
    EXPECT_EQ(view.partTransforms[0].column(3), QVector4D(10, 0, 0, 1));
    const QVector<DrawRecord> drawn = recorder.ofModel(view.partModels[0]);
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_TRUE(qFuzzyCompare(drawn[0].matrix, view.frame.sceneMatrix * view.partTransforms[0]));

    moving.visible = false;
    // Only the table changes and syncParts is not called again, so the render has to read the new
    // records itself. Moving the other part from 3 to 4 proves that transforms are still renewed
    // while the hidden one stands still.
    setPartList(kPartParam, {moving, placedPart("other", "4")});
    render();
    EXPECT_TRUE(recorder.ofModel(view.partModels[0]).isEmpty());
    EXPECT_EQ(view.partTransforms[0].column(3), QVector4D(10, 0, 0, 1)) << "an unplaced part keeps its transform";
    EXPECT_EQ(view.partTransforms[1].column(3), QVector4D(4, 0, 0, 1));

    // The models are still there, as indexing partModels[1] below requires; there is just no
    // record left to place them.
    setPartList(kPartParam, {});
    render();
    EXPECT_TRUE(recorder.ofModel(view.partModels[1]).isEmpty()) << "a part whose record is gone is skipped";
}

namespace {

// An ASCII STL unit cube.
QString writeCube(const QString &folder)
{
    // Corners 0 to 3 are the face at z 0 and 4 to 7 the face at z 1, with corner i + 4 above
    // corner i.
    const QVector<QVector3D> v = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Two triangles per side, wound anticlockwise as seen from outside. For {0, 2, 1} the edges
    // (1, 1, 0) and (1, 0, 0) have the cross product (0, 0, -1), which points out of the bottom.
    // The normals are written as zero, so this order alone tells which side faces out.
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    QString text = QStringLiteral("solid cube\n");
    for (const auto &f : faces) {
        text += QStringLiteral("facet normal 0 0 0\nouter loop\n");
        for (int c : f)
            text += QStringLiteral("vertex %1 %2 %3\n").arg(v[c].x()).arg(v[c].y()).arg(v[c].z());
        text += QStringLiteral("endloop\nendfacet\n");
    }
    text += QStringLiteral("endsolid cube\n");
    const QString path = folder + QStringLiteral("/cube.stl");
    // The destructor closes the file and flushes it, so the cube is complete on disk when the
    // caller gets the path.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    return path;
}

} // namespace

// The unit cubes first span x 0 to 1 and 0.5 to 1.5 and so overlap by half. Moved to 5, the second
// spans 5 to 6 and is clear of the first.
TEST_F(FrameFixture, CollidingCubesOfTheTwoGroupsDrawRed)
{
    // The folder is deleted with this object, so it has to outlive the loading of the cube.
    QTemporaryDir dir;
    const QString cube = writeCube(dir.path());
    MACHINEMODELPART fixed = placedPart("fixed", "0");
    MACHINEMODELPART moving = placedPart("moving", "0.5");
    for (MACHINEMODELPART *part : {&fixed, &moving}) {
        part->modelFile = cube;
        // The parts are made green so that red can only come from the collision and not from the
        // records.
        part->colourRed = 0;
        part->colourGreen = 255;
    }
    fixed.transform[0].mode = 1;  // collision group 1
    moving.transform[0].mode = 2;
    setPartList(kPartParam, {fixed, moving});
    view.syncParts(&systemParam[kPartParam].item);
    render();
    const QVector3D red(1, 0, 0);
    for (Model *model : {view.partModels[0], view.partModels[1]}) {
        const QVector<DrawRecord> drawn = recorder.ofModel(model);
        ASSERT_EQ(drawn.size(), 1);
        EXPECT_EQ(drawn[0].colour, red);
    }
    const QVector<DrawRecord> boxes = recorder.ofKind(DrawRecord::Kind::Box);
    ASSERT_GE(boxes.size(), 2);

    // Entry 3 is the X translation. The green expected afterwards shows that the red belongs to
    // the colliding frame and does not replace the record's colour.
    moving.transform[3].expression = QStringLiteral("5");
    setPartList(kPartParam, {fixed, moving});
    render();
    for (Model *model : {view.partModels[0], view.partModels[1]}) {
        const QVector<DrawRecord> drawn = recorder.ofModel(model);
        ASSERT_EQ(drawn.size(), 1);
        EXPECT_EQ(drawn[0].colour, QVector3D(0, 1, 0));
    }
}
