/*
 * Each opening raises a count that nothing here lowers again.
 */
#include "screens/controls/popup_openings.h"

void PopupOpenings::opening()
{
    ++m_count;
    emit countChanged();
}
