// The web and SOAP sends of the form's data through the core, over the program's proxy
// when one is set: the proxy address (option 24) is in force for the one send only.
#pragma once

#include <QString>

class TXMLPanel;

// HTTP POST of the form's data to the address; with a proxy, through it with the proxy
// credentials when proxy authentication is on. A failing core raises _com_error.
void SendDataToWeb(TXMLPanel* panel, const QString& url, const QString& user,
                   const QString& password);
// The same as a SOAP request with its action.
void SendDataToSoap(TXMLPanel* panel, const QString& url, const QString& action,
                    const QString& user, const QString& password);
