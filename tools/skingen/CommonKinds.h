#pragma once

// The shared pictures of the control kinds, part by part (1-based), in the
// order the controls take them:
//   0 push: normal, pressed, disabled, mask, hover
//   1 check box, 2 radio: checked, unchecked, checked-disabled,
//     unchecked-disabled, mask
//   4 slider: first arrow, second arrow, thumb, track
//   5 list: v-bar up, down, thumb, track; h-bar left, right, thumb, track;
//     header face, header divider, corner
//   6 combo: normal, pressed, mask
//   7 spin: up normal, up pressed, down normal, down pressed
//   11 panel: background
//   12 time table: header row, header column
//   13 tab: normal, selected, mask
// Masks are white where the background shows and black where the face does.

#include <QImage>

#include <map>
#include <vector>

// kind -> parts (index 0 is part 1).
std::map<int, std::vector<QImage>> RenderCommonKinds();

// A check box's (or a radio button's) marks with a chip of `key` beside them,
// for buttons that choose a colour: checked, unchecked, checked-disabled,
// unchecked-disabled, mask, as the kinds' parts.
std::vector<QImage> KeyedMarks(bool radio, const QColor& key);
