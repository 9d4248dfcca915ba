#pragma once
// Placement of the machine-model parts that scripts describe in MACHINEMODELPART records: the
// values of the record's expression texts, the part transform P by attach mode and rotary
// configuration, the colour, and the lookup of a part's record. Pure functions of a record
// and one parameter snapshot, apart from the expressions, which read the table as they are
// evaluated.
#include "interp/language/formexpressions.h"
#include "param/machinemodelpart.h"
#include "view3d/framestate.h"

#include <QHash>
#include <QMatrix4x4>
#include <QVector3D>

// The view's own form-expression evaluator for placement texts. Compiled texts are kept
// while the text stays the same; every evaluation reads the table anew.
class PartExpressions {
public:
    // `precedence` must outlive this object.
    explicit PartExpressions(const QMap<QString, int> &precedence);

    QList<QVariant> parseExpressionList(const QString &text) const;
    // The first expression of `text` evaluated in display form (bases 0), as a float; a text
    // that is empty or no finite number gives 0.
    float evaluate(const QString &text);

private:
    FormExpressions expressions;
    QHash<QString, QVariant> compiled;  // first compiled expression per text
};

struct PartValues {
    float links[kMachineModelAxisLinkCount] = {};   // axis-link texts X, Y, Z, A, B, C
    float placement[kMachineModelTransformCount] = {};  // placement texts 1..9
};

struct PartColour {
    QVector3D colour;          // 0..1
    float factor = 0.0f;       // colour-matrix scale, brightness / 50
};

namespace partplacement {

// Axis-link texts X..C first, then placement texts 1..9.
PartValues evaluate(const MACHINEMODELPART &record, PartExpressions &expressions);
// P: attach-mode placement, then the common tail (inch scale, translation, scale, turns).
QMatrix4x4 partTransform(const MACHINEMODELPART &record, const PartValues &values, const FrameParams &params,
                         const Vec3d &toolPosition);
PartColour colour(const MACHINEMODELPART &record);
// Index of the first item holding a record with this name and model file, or -1.
int findRecord(const QVector<QVariant> &items, const QString &name, const QString &modelFile);

} // namespace partplacement
