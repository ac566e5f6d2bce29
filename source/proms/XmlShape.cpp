/*
 * Screens settings text before JUCE's XML reader sees it: one forward pass accepts only the shapes
 * a settings file needs (comments, processing instructions outside the document element, CDATA,
 * start and end tags with quoted attributes, standard references) and calls everything else
 * malformed. Scanner holds the text, its cut length and a cursor that run and the skip helpers
 * advance together; each helper leaves pos at the first byte it did not consume. Depth and element
 * counts are tested against the caller's limits as each start tag is read. Nesting is tracked by a
 * counter alone; end-tag names are read but not compared with their start tags.
 */
#include "XmlShape.h"

#include <cstring>
#include <initializer_list>

namespace ostrel
{
namespace
{
bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isNameChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == ':' || c == '.';
}

int hexValue (char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Each instance serves a single run, since pos starts at 0 and is never reset.
class Scanner
{
public:
    Scanner (const char* textIn, size_t lengthIn) noexcept
        : text (textIn),
          length (lengthIn)
    {
        // JUCE's strings end at the first zero byte.
        if (const void* zero = std::memchr (text, 0, length))
            length = (size_t) (static_cast<const char*> (zero) - text);
    }

    XmlShape run (const XmlShapeLimits& limits) noexcept
    {
        // Only a byte order mark at the very start is skipped; anywhere else its bytes are treated
        // like any other text.
        if (startsWith ("\xef\xbb\xbf"))
            pos += 3;

        // depth counts open elements; it returns to 0 only when the document element closes, which
        // ends the scan.
        int depth = 0;
        int elements = 0;

        for (;;)
        {
            if (pos >= length)
                return XmlShape::malformed; // nothing, or cut off inside the document element

            const char c = text[pos];

            if (c != '<')
            {
                // Outside the document element only whitespace is allowed, so stray text or an '&'
                // there fails at once.
                if (depth == 0 && ! isSpace (c))
                    return XmlShape::malformed;
                // Inside an element, '&' must start a reference that skipReference accepts; other
                // bytes pass one at a time.
                if (c != '&')
                    ++pos;
                else if (! skipReference())
                    return XmlShape::malformed;
                continue;
            }

            if (startsWith ("<!--"))
            {
                if (! skipPast ("-->"))
                    return XmlShape::malformed;
                continue;
            }
            if (startsWith ("<?"))
            {
                // Only outside the document element: inside, a processing instruction
                // after text sends JUCE's reader round in an endless loop.
                if (depth != 0 || ! skipPast ("?>"))
                    return XmlShape::malformed;
                continue;
            }
            if (startsWith ("<![CDATA["))
            {
                // CDATA is accepted only inside the document element.
                if (depth == 0 || ! skipPast ("]]>"))
                    return XmlShape::malformed;
                continue;
            }
            if (startsWith ("</"))
            {
                // The end tag's name is only checked to be non-empty; depth 0 means there is no
                // open element to close.
                pos += 2;
                if (depth == 0 || ! skipName())
                    return XmlShape::malformed;
                skipSpace();
                if (pos >= length || text[pos] != '>')
                    return XmlShape::malformed;
                ++pos;
                // Closing the document element finishes the check; whatever follows it is not
                // examined.
                if (--depth == 0)
                    return XmlShape::fine;
                continue;
            }
            if (startsWith ("<!"))
                return XmlShape::malformed; // a DOCTYPE or worse: JUCE would expand its entities

            // An element's start tag.
            ++pos;
            if (! skipName())
                return XmlShape::malformed;
            // Depth and the element count rise before the attributes are read, so with maxDepth 8
            // the ninth nested start tag returns tooDeep even if the rest of that tag is
            // malformed.
            if (++depth > limits.maxDepth)
                return XmlShape::tooDeep;
            if (++elements > limits.maxElements)
                return XmlShape::tooManyElements;

            for (;;)
            {
                skipSpace();
                if (pos >= length)
                    return XmlShape::malformed;
                // A self-closing tag opens and closes in one step; a self-closing document element
                // such as <PROPERTIES/> ends the scan as fine.
                if (startsWith ("/>"))
                {
                    pos += 2;
                    if (--depth == 0)
                        return XmlShape::fine;
                    break;
                }
                if (text[pos] == '>')
                {
                    ++pos;
                    break;
                }
                // Anything else inside a tag must be a complete attribute.
                if (! skipAttribute())
                    return XmlShape::malformed;
            }
        }
    }

private:
    const char* text;
    size_t length;
    size_t pos = 0;

    // Compares the literal at the cursor without reading past length.
    bool startsWith (const char* literal) const noexcept
    {
        const size_t n = std::strlen (literal);
        return length - pos >= n && std::memcmp (text + pos, literal, n) == 0;
    }

    // Moves past the next `close`; false (at the end) when there is none.
    bool skipPast (const char* close) noexcept
    {
        const size_t n = std::strlen (close);
        // Searches byte by byte; on failure the cursor is left at the end, so the caller's next
        // test sees the end of the text.
        for (; pos + n <= length; ++pos)
            if (std::memcmp (text + pos, close, n) == 0)
            {
                pos += n;
                return true;
            }
        pos = length;
        return false;
    }

    void skipSpace() noexcept
    {
        while (pos < length && isSpace (text[pos]))
            ++pos;
    }

    bool skipName() noexcept
    {
        const size_t start = pos;
        // Accepts only ASCII letters, digits and _ - : . so a name stops at the first other byte;
        // false when not even one is found.
        while (pos < length && isNameChar (text[pos]))
            ++pos;
        return pos > start;
    }

    // name = "value" or name = 'value'; the value holds no '<' and only standard references.
    bool skipAttribute() noexcept
    {
        if (! skipName())
            return false;
        skipSpace();
        if (pos >= length || text[pos] != '=')
            return false;
        ++pos;
        skipSpace();
        if (pos >= length || (text[pos] != '"' && text[pos] != '\''))
            return false;

        const char quote = text[pos++];
        // The value ends at the matching quote, so the other quote character may appear inside it.
        while (pos < length && text[pos] != quote)
        {
            if (text[pos] == '<')
                return false;
            if (text[pos] != '&')
                ++pos;
            else if (! skipReference())
                return false;
        }

        if (pos >= length)
            return false;
        ++pos;
        return true;
    }

    // &amp; &quot; &apos; &lt; &gt; or a numeric reference to a character JUCE can hold.
    bool skipReference() noexcept
    {
        // Only these five named entities are accepted; any other name fails.
        for (const char* named : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
            if (startsWith (named))
            {
                pos += std::strlen (named);
                return true;
            }

        if (! startsWith ("&#"))
            return false;
        pos += 2;

        const bool hex = pos < length && (text[pos] == 'x' || text[pos] == 'X');
        if (hex)
            ++pos;

        // At most eight digits, so code stays below 2^32 even in hex; e.g. &#x41; gives 0x41 and
        // passes, while &#; has no digits and fails.
        unsigned long code = 0;
        int digits = 0;
        for (; pos < length && text[pos] != ';'; ++pos, ++digits)
        {
            const int digit =
                hex ? hexValue (text[pos]) : (text[pos] >= '0' && text[pos] <= '9' ? text[pos] - '0' : -1);
            if (digit < 0 || digits >= 8)
                return false;
            code = code * (hex ? 16u : 10u) + (unsigned long) digit;
        }

        // Zero, surrogates and values past U+10FFFF are rejected, and a reference cut off before
        // its ';' fails too.
        if (pos >= length || digits == 0 || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        ++pos;
        return true;
    }
};
} // namespace

XmlShape checkXmlShape (const char* text, size_t length, const XmlShapeLimits& limits) noexcept
{
    // A null pointer is reported as malformed rather than scanned.
    if (text == nullptr)
        return XmlShape::malformed;
    return Scanner (text, length).run (limits);
}
} // namespace ostrel
