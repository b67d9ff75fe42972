#pragma once
// The status fields, in the order both the field setup tree and the curve tree show them.

#include "Language.h"

struct StatusField {
    int group;  // 0: a group row; otherwise the id of its group row
    int id;
    int textId;     // 0: the fixed text "IO"
    bool checkBox;  // false: always shown, the user cannot hide it
};

inline constexpr StatusField kStatusFields[] = {
    {0, 1000, 10319, true},    {1000, 2002, 10318, false}, {1000, 2003, 10316, true}, {1000, 2004, 10317, true},
    {1000, 2005, 0, true},     {1000, 2001, 10322, true},  {0, 1001, 10320, true},    {1001, 3001, 10323, true},
    {1001, 3002, 10324, true}, {0, 1002, 10321, true},     {1002, 4001, 10325, true}, {1002, 4002, 10326, true},
    {1002, 4003, 10327, true}, {1002, 4004, 10328, true},  {1002, 4005, 10329, true},
};

inline CString StatusFieldText(const StatusField& field)
{
    return field.textId == 0 ? CString(L"IO") : LangString(field.textId);
}
