#pragma once
// Flat field access to a planned segment held in a parameter item (#332 item 0).
#include <QVariant>

// Field `index` (0..184) of the PARSELIST held by `segment`: the parsed block's fields first,
// then the segment's; an array element counts as one index. The two queue links (130, 131)
// and any index outside 0..184 read invalid. A value that holds no PARSELIST reads as an
// all-zero record.
QVariant parseListField(const QVariant &segment, int index);
