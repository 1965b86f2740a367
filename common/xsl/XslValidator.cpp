/*
 * Checks a style sheet by compiling it with libxslt, without ever running it. ValidateXslFile
 * takes a lock, installs the libraries' process-wide hooks on first use, parses the file and
 * compiles the tree. While compiling, libxslt calls LoadLocal for imported and included sheets,
 * and LoadLocal asks IsLocal before it opens anything.
 */
#include "xsl/XslValidator.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/documents.h>
#include <libxslt/xsltutils.h>
#include <libxslt/security.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>

#include <cstring>
#include <mutex>

namespace {

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void Quiet(void*, const char*, ...) {}

bool IsLocal(const xmlChar* uri)
{
    const char* text = reinterpret_cast<const char*>(uri);
    if (!text)
        return false;
    const char* colon = std::strchr(text, ':');
    const char* slash = std::strchr(text, '/');
    if (!colon || (slash && slash < colon))
        return true;  // a relative or plain path
    return std::strncmp(text, "file:", 5) == 0;
}

// Imported and included sheets: files only, parsed with the same options.
xmlDocPtr LoadLocal(const xmlChar* uri, xmlDictPtr dict, int, void*, xsltLoadType)
{
    if (!IsLocal(uri))
        return nullptr;
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context)
        return nullptr;
    if (dict) {
        // The context must share the caller's dictionary, because libxslt compares names by
        // pointer. Its own dictionary is dropped first, and the added reference balances the one
        // xmlFreeParserCtxt gives up.
        if (context->dict)
            xmlDictFree(context->dict);
        context->dict = dict;
        xmlDictReference(dict);
    }
    xmlDocPtr doc = xmlCtxtReadFile(context, reinterpret_cast<const char*>(uri), nullptr, kParseOptions);
    xmlFreeParserCtxt(context);
    return doc;
}

void SetUp()
{
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, Quiet);
    xsltSetGenericErrorFunc(nullptr, Quiet);
    xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    // libxslt keeps this pointer as its default, so the preferences must not be freed here.
    xsltSetDefaultSecurityPrefs(prefs);
    xsltSetLoaderFunc(LoadLocal);
}

std::mutex g_mutex;

} // namespace

int ValidateXslFile(const char* path)
{
    if (!path || !*path)
        return 0;
    std::lock_guard lock(g_mutex);
    static std::once_flag once;
    std::call_once(once, SetUp);
    xmlDocPtr doc = xmlReadFile(path, nullptr, kParseOptions);
    if (!doc)
        return 0;
    // The style sheet owns the document from here, also when it fails.
    xsltStylesheetPtr sheet = xsltParseStylesheetDoc(doc);
    if (!sheet) {
        xmlFreeDoc(doc);
        return 0;
    }
    const int valid = sheet->errors == 0 ? 1 : 0;
    xsltFreeStylesheet(sheet);
    return valid;
}
