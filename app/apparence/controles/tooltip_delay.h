#pragma once

class QWidget;

// Shows the control's tooltip once the pointer has rested on it for `milliseconds`, in place of the
// toolkit's single delay for the whole application (Qt has no delay per widget). The toolkit's own
// tooltip request for the control is dropped; pressing, scrolling, typing or leaving cancels the wait.
// Calling it again changes the delay.
void setTooltipDelay(QWidget* control, int milliseconds);

// The delay set on the control, or -1 when it follows the toolkit's.
int tooltipDelay(const QWidget* control);
