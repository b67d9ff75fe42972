#pragma once
// The marks of the batch list's clips on the player's position slider, one per task in the list's
// order. The control bar under the video panes shows them; the batch conversion dialog moves them
// through this interface, without knowing the view.

class IClipMarks {
public:
    virtual ~IClipMarks() = default;
    // A mark for the clip from nStart to nEnd (seconds of the open recording) after the others.
    virtual void AddMark(int nStart, int nEnd) = 0;
    virtual void RemoveMark(int nIndex) = 0;
    virtual void ClearMarks() = 0;
};
