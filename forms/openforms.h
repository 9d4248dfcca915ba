#pragma once
// The open run-time forms in construction order, so that one of them drives the simulated jog.
// GUI thread only.
class QtCustomForm;

void registerOpenForm(const QtCustomForm *form);
void unregisterOpenForm(const QtCustomForm *form);
