// XSLT actions: a form element names a style sheet stored in the form's parameters; the
// action runs it over the form or a part of it and puts the result back into the element,
// the document, or the caller's hands. A style sheet may read only local files in the
// form's own folder or below (the XML layer enforces it per transformation), and a result
// is placed only when the transformation completed.
#include "core/document/doc.h"
#include "core/document/docowner.h"
#include "core/document/domread.h"
#include "core/document/layoutlinks.h"
#include "core/document/nodeaddress.h"
#include "core/document/saving.h"
#include "core/document/savingparts.h"
#include "core/document/separatedom.h"
#include "core/document/templaterun.h"
#include "core/document/undoaction.h"
#include "core/document/undorecords.h"
#include "core/document/xmlerrors.h"
#include "core/foundation/debuglog.h"
#include "core/foundation/namespaces.h"
#include "core/layout/chelement.h"
#include "platform/win32.h"

#include <cstdio>
#include <type_traits>

namespace {

// The closed list of names a form may ask for through fm:xslobject. Any other name is passed over
// without a message.
constexpr const WCHAR* kObjectNames[] = {u"curdocument", u"application", u"history", u"view",
                                         u"mode"};

// The document's log entry; the text (which may be the whole form) is made only when the
// document keeps a log.
template <class Text> void Log(DOC* doc, const Text& text) {
    if (doc->logFileName.length() == 0) return;
    // The choice is made at compile time because the branches do not fit both kinds of argument: a
    // lambda cannot become a string, and a string cannot be called. A lambda runs only after the
    // file name check above, which spares serialising the form for nothing.
    if constexpr (std::is_invocable_v<Text>)
        AppendToLogFile(static_cast<const WCHAR*>(doc->logFileName), text().c_str());
    else
        AppendToLogFile(static_cast<const WCHAR*>(doc->logFileName), std::u16string(text).c_str());
}

// The target is handed on as an XPath, since the record finds its element again on each run.
// RecordUndo applies the change at once, so nothing else has to touch the DOM. Content that starts
// with '<' loses its outer element: "<r><x/></r>" puts just <x/> into the target.
void ReplaceContent(DOC* doc, IXMLDOMNode* target, const std::u16string& content) {
    STRHANDLE xpath = GetNodeXPath(target);
    UndoGroupScope group(doc, "ReplaceElementContentUs", true);
    doc->RecordUndo(new UndoSetElementContent(doc, xpath.Text(), content.c_str()));
}

void EmptyElement(DOC* doc, IXMLDOMNode* target) {
    STRHANDLE xpath = GetNodeXPath(target);
    UndoGroupScope group(doc, "CleanElementundostring", true);
    doc->RecordUndo(new UndoCleanElement(doc, xpath.Text()));
}

} // namespace

std::u16string FormFolder(DOC* doc) {
    std::string path = PathText(doc->filePath);
    // Seven characters go, which leaves the third slash as the start of an absolute path.
    if (path.rfind("file://", 0) == 0) path = path.substr(7);
    if (path.empty() || path[0] != '/') return u"";
    // The check above guarantees a slash at position 0, so rfind always finds one; "/form.xml"
    // gives "/".
    path = path.substr(0, path.rfind('/') + 1);
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // and the string gets exactly n units.
    int n = MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), nullptr, 0);
    std::u16string out(size_t(std::max(n, 0)), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), out.data(), n);
    return out;
}

_bstr_t DOC::FindTemplate(const _bstr_t& name) {
    return SavingServices().findTemplate(this, name);
}

// Runs one style sheet and returns its result without placing it; placing is up to the caller. The
// order is: load the sheet, create the processor, set input, parameters, objects, start mode and
// output, then transform. Early returns and exceptions leave completed unset, so a caller must
// test it before using text or output.
TEMPLATERESULT RunFormTemplate(DOC* doc, const TEMPLATERUN& run) {
    TEMPLATERESULT result;
    const std::u16string& name = run.templateName;
    const auto logMissing = [&] { Log(doc, u"XSLT: " + name + u" nenalezen"); };
    const auto logRefused = [&] { Log(doc, u"pIXSLTemplate->createProcessor() failed"); };
    try {
        // Has to come before anything reads the form's DOM, because both the input and the node
        // parameters are taken from there.
        doc->SyncTextToDom();
        IXSLTemplatePtr xslTemplate;
        IXMLDOMDocument2Ptr sheet, output;
        // The template object accepts only a free-threaded document as its style sheet, which is
        // why the sheet's class differs from that of the output.
        if (FAILED(xslTemplate.CreateInstance(u"Msxml2.XSLTemplate.4.0")) ||
            FAILED(sheet.CreateInstance(u"Msxml2.FreeThreadedDOMDocument.4.0")) ||
            FAILED(output.CreateInstance(u"Msxml2.DOMDocument.4.0")))
            _com_issue_error(E_FAIL);
        XmlCall(sheet, sheet->put_async(VARIANT_FALSE));
        _bstr_t text(u"");
        if (!name.empty()) text = doc->FindTemplate(_bstr_t(name.c_str()));
        if (text.length() == 0) {
            // The flag swaps the two log texts between this exit and the missing processor below:
            // when set, an absent sheet logs "nenalezen"; when clear, it logs the createProcessor
            // text.
            run.functionLogTexts ? logMissing() : logRefused();
            return result;
        }
        VARIANT_BOOL loaded = VARIANT_FALSE;
        XmlCall(sheet, sheet->loadXML(text, &loaded));
        // A parse failure is reported here but does not end the run. The loaded flag is tested
        // again below, so that the user does not get a second message for the same sheet.
        if (loaded == VARIANT_FALSE) {
            IXMLDOMParseErrorPtr error;
            XmlCall(sheet, sheet->get_parseError(&error));
            ReportParseError(error);
        }
        // The xsl prefix in the query below is resolved through this property and not through the
        // sheet's own declarations, so a sheet that binds another prefix to the namespace is
        // matched too.
        const std::u16string xsl = std::u16string(u"xmlns:xsl='") + kXslNamespace + u"'";
        XmlCall(sheet, sheet->setProperty(_bstr_t(u"SelectionLanguage"), _variant_t(u"XPath")));
        XmlCall(sheet,
                sheet->setProperty(_bstr_t(u"SelectionNamespaces"), _variant_t(xsl.c_str())));
        // What the form's style sheet may read: its own folder and below, nothing else.
        XmlCall(sheet, sheet->setProperty(_bstr_t(u"LocalReadFolder"),
                                          _variant_t(FormFolder(doc).c_str())));
        IXMLDOMNodePtr outputElement = SelectSingle(sheet, u"/*/xsl:output");
        if (!outputElement && run.outputElementRequired && loaded != VARIANT_FALSE)
            _com_issue_error(E_FAIL);
        // Only the exact value "xml" selects a DOM result; any other method, or none, makes the
        // result a string.
        result.xmlOutput = AttributeText(outputElement, u"method") == u"xml";

        IXSLProcessorPtr processor;
        // The last error text survives later successes, so an old reason could be mistaken for the
        // one of the next two calls if it were not cleared.
        ClearLastComErrorText();
        if (XmlCall(xslTemplate, xslTemplate->putref_stylesheet(sheet)))
            XmlCall(xslTemplate, xslTemplate->createProcessor(&processor));
        if (!processor) {
            run.functionLogTexts ? logRefused() : logMissing();
            // A style sheet the processor refuses (script, a read outside the form's folder)
            // is an error the user is told about, as a parse error is.
            if (loaded != VARIANT_FALSE) ShowTransformFailure(nullptr);
            return result;
        }

        IXMLDOMDocument2Ptr formDom(doc->Dom());
        // No path and a path that matches nothing have the same effect: the whole form becomes the
        // input.
        IXMLDOMNodePtr referenced =
            run.inputXPath.empty() ? nullptr : SelectSingle(run.context, run.inputXPath.c_str());
        if (referenced) {
            // The element's layout writes its text back before the copy is made; the other way
            // round, the copy would lack it.
            if (CHELEMENT* item = NodeLayoutElement(doc, referenced)) item->WriteBack();
            IXMLDOMDocument2Ptr input = NewDomFromNodeChecked(referenced);
            if (!input) _com_issue_error(E_FAIL);
            XmlCall(processor, processor->put_input(
                                   _variant_t(static_cast<IDispatch*>(input.GetInterfacePtr()))));
            Log(doc, [&] { return u"vstup do " + name + NodeXml(input); });
            // The node in the form is kept, not the copy, because the caller resolves the output
            // path from it and changes the form there.
            result.inputNode = referenced;
        } else {
            // The typed text went back at the start; nothing has changed since.
            XmlCall(processor, processor->put_input(
                                   _variant_t(static_cast<IDispatch*>(formDom.GetInterfacePtr()))));
            Log(doc, [&] { return u"vstup do " + name + NodeXml(formDom); });
            result.inputNode = DocumentElement(formDom);
        }

        // With typedParameters set, type "node" passes the node that the value selects in the
        // form, an absent type passes the value as a string, and other types are skipped. Without
        // it, every named parameter goes in as a string, whatever its type.
        for (const IXMLDOMNodePtr& param : SelectAll(run.context, u"fm:xslparam")) {
            const std::u16string paramName = AttributeText(param, u"name");
            if (paramName.empty()) continue;
            const std::u16string type = AttributeText(param, u"type");
            const std::u16string value = AttributeText(param, u"value");
            _variant_t passed(value.c_str());
            if (run.typedParameters && type == u"node") {
                if (value.empty()) continue;
                IXMLDOMNodePtr node = SelectSingle(formDom, value.c_str());
                // A path that selects nothing falls back to the form's document element, whereas
                // an empty value drops the parameter.
                if (!node) node = DocumentElement(formDom);
                if (!node) continue;
                passed = _variant_t(static_cast<IDispatch*>(node.GetInterfacePtr()));
            } else if (run.typedParameters && !type.empty()) {
                continue;
            }
            XmlCall(processor, processor->addParameter(
                                   _bstr_t(paramName.c_str()), passed,
                                   _bstr_t(AttributeText(param, u"namespaceuri").c_str())));
        }
        STRHANDLE path = GetNodeXPath(run.context);
        XmlCall(processor, processor->addParameter(_bstr_t(u"formNodeXPath"),
                                                   _variant_t(path.Text()), _bstr_t(u"")));
        // This is the live element in the form, unlike a referenced input, which is a copy.
        XmlCall(processor, processor->addParameter(_bstr_t(u"currentNode"),
                                                   _variant_t(static_cast<IDispatch*>(run.context)),
                                                   _bstr_t(u"")));
        for (const IXMLDOMNodePtr& object : SelectAll(run.context, u"fm:xslobject")) {
            const std::u16string uri = AttributeText(object, u"objuri");
            const std::u16string objectName = AttributeText(object, u"name");
            if (uri.empty() || !doc->Owner()) continue;
            for (const WCHAR* known : kObjectNames) {
                if (objectName != known) continue;
                if (IDispatch* automation = doc->Owner()->AutomationObject(known)) {
                    XmlCall(processor, processor->addObject(automation, _bstr_t(uri.c_str())));
                    // AutomationObject hands over a counted reference, which is given up here once
                    // the processor has been offered the object.
                    automation->Release();
                }
            }
        }
        XmlCall(processor, processor->setStartMode(_bstr_t(run.startMode.c_str()),
                                                   _bstr_t(run.startModeUri.c_str())));
        // The target document must be set before transform runs. Without one, the processor keeps
        // the output as a string, which is fetched afterwards.
        if (result.xmlOutput)
            XmlCall(processor, processor->put_output(
                                   _variant_t(static_cast<IDispatch*>(output.GetInterfacePtr()))));
        VARIANT_BOOL done = VARIANT_FALSE;
        ClearLastComErrorText();
        HRESULT hr = processor->transform(&done);
        // A successful HRESULT is not enough: done can still be false, and that counts as a
        // failure too. Only a failing HRESULT has a call error to report.
        if (FAILED(hr) || done == VARIANT_FALSE) {
            // Nothing of a transformation that did not complete is placed.
            if (FAILED(hr)) ReportMsxmlCallError(hr, processor, IXSLProcessor::iid);
            ShowTransformFailure(nullptr);
            return result;
        }
        result.completed = true;
        if (!result.xmlOutput) {
            _variant_t out;
            XmlCall(processor, processor->get_output(&out));
            if (out.vt == VT_BSTR) result.text = _bstr_t(out.bstrVal);
            Log(doc, [&] { return u"vystup ze" + name + BstrText(result.text); });
        } else if (DocumentElement(output)) {
            result.output = output;
            Log(doc, [&] { return u"vystup ze" + name + NodeXml(output); });
        }
        return result;
    } catch (const _com_error& error) {
        DumpComError(error);
        // A fresh result drops whatever was filled in before the exception.
        return TEMPLATERESULT();
    }
}

// Runs the sheet named by the element and places the result. The returned text is the string
// output; it stays empty for XML output, for a failed run and for a document with a data model.
_bstr_t DOC::Transform(IXMLDOMElement* element) {
    _bstr_t result(u"");
    if (!element || HasDataModel()) return result;
    TEMPLATERUN run;
    run.context = element;
    run.templateName = AttributeText(element, u"formVrnxslname");
    run.inputXPath = AttributeText(element, u"formVrnreference");
    run.startMode = AttributeText(element, u"formVrnxslmode");
    run.startModeUri = AttributeText(element, u"formVrnxslmodeuri");
    const TEMPLATERESULT done = RunFormTemplate(this, run);
    if (!done.completed) return result;
    try {
        // Assigned before placing, so the text is still returned if placing it raises an error.
        result = done.text;
        IXMLDOMNodePtr target;
        bool present = false;
        // The path is relative to the input node, and "." means that node itself. A path that
        // matches nothing leaves target null just like a missing attribute; an XML result then
        // goes to the owner to load as a document, and a text result is merely returned.
        const std::u16string targetPath = AttributeText(element, u"formVrnxsloutput", &present);
        if (present && !targetPath.empty() && done.inputNode)
            target = targetPath == u"." ? done.inputNode
                                        : SelectSingle(done.inputNode, targetPath.c_str());
        if (IXMLDOMElementPtr outputRoot = DocumentElement(done.output)) {
            if (target)
                ReplaceContent(this, target, NodeXml(outputRoot));
            else if (Owner())
                Owner()->Load(_variant_t(NodeXml(done.output).c_str()));
        } else if (target) {
            if (result.length() == 0)
                EmptyElement(this, target);
            else
                ReplaceContent(this, target, BstrText(result));
        }
        return result;
    } catch (const _com_error& error) {
        DumpComError(error);
        return result;
    }
}
