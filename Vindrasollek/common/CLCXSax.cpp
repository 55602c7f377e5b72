#include "common/CLCXSax.h"

#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "common/XmlParserSupport.h"
#include "diagnostics/InternalError.h"
#include "platform/AddressSanitizer.h"

namespace {

using internalerror::kNewFailed;
using internalerror::kUnexpected;
constexpr char kInitializeFunction[] = "CLCXSax::Initialize";
constexpr char kParseFunction[] = "CLCXSax::Parse";

StepResult Failed(CLCXSax::Failure& failure, const char* functionName, std::u16string message,
                  std::source_location where = std::source_location::current()) {
    failure.functionName = functionName;
    failure.message = std::move(message);
    failure.where = where;
    return kStepFailed;
}

// The allocator of one SAX reader. Every parse resets the reader's grammar, which destroys the
// declaration objects (with their names) of every element of the previous document, and the next
// document creates them again: hundreds of small blocks per document. Freed blocks go to a free
// list of their size class and serve the next allocations of that class, so the general allocator
// is asked only while the reader grows. Blocks over the largest class come from it directly.
// Memory goes back when the reader's allocator is destroyed. One thread at a time, as the reader.
class PooledMemoryManager final : public xercesc::MemoryManager {
public:
    PooledMemoryManager() = default;
    ~PooledMemoryManager() override {
        for (void* chunk : m_chunks) {
            ASAN_UNPOISON_MEMORY_REGION(chunk, kChunkBytes);
            ::operator delete(chunk);
        }
    }
    PooledMemoryManager(const PooledMemoryManager&) = delete;
    PooledMemoryManager& operator=(const PooledMemoryManager&) = delete;

    xercesc::MemoryManager* getExceptionMemoryManager() override {
        return xercesc::XMLPlatformUtils::fgMemoryManager;
    }

    void* allocate(XMLSize_t size) override {
        try {
            const size_t sizeClass = (size + kGranule - 1) / kGranule;
            if (sizeClass >= kClasses) {
                Header* header = static_cast<Header*>(::operator new(sizeof(Header) + size));
                header->sizeClass = kClasses;
                return header + 1;
            }
            Header* header = m_free[sizeClass];
            if (header != nullptr) {
                ASAN_UNPOISON_MEMORY_REGION(header, sizeof(Header) + sizeClass * kGranule);
                m_free[sizeClass] = header->next;
            } else {
                header = Carve(sizeof(Header) + sizeClass * kGranule);
            }
            header->sizeClass = sizeClass;
            return header + 1;
        } catch (const std::bad_alloc&) {
            throw xercesc::OutOfMemoryException();
        }
    }

    void deallocate(void* p) override {
        if (p == nullptr) return;
        Header* header = static_cast<Header*>(p) - 1;
        const size_t sizeClass = header->sizeClass;
        if (sizeClass >= kClasses) {
            ::operator delete(header);
            return;
        }
        header->next = m_free[sizeClass];
        m_free[sizeClass] = header;
        // A block on a free list is out of bounds for the address sanitizer, as freed memory is.
        ASAN_POISON_MEMORY_REGION(header, sizeof(Header) + sizeClass * kGranule);
    }

private:
    // Precedes every block; keeps the block aligned as the general allocator aligns.
    union alignas(std::max_align_t) Header {
        size_t sizeClass;
        Header* next;  // while on a free list
    };
    static constexpr size_t kGranule = alignof(std::max_align_t);
    static constexpr size_t kClasses = 64;  // blocks up to 63 granules (1008 bytes)
    static constexpr size_t kChunkBytes = 64 * 1024;

    Header* Carve(size_t bytes) {
        if (m_chunkLeft < bytes) {
            m_chunks.reserve(m_chunks.size() + 1);
            m_chunkNext = static_cast<char*>(::operator new(kChunkBytes));
            m_chunks.push_back(m_chunkNext);
            m_chunkLeft = kChunkBytes;
        }
        Header* header = reinterpret_cast<Header*>(m_chunkNext);
        m_chunkNext += bytes;
        m_chunkLeft -= bytes;
        return header;
    }

    Header* m_free[kClasses] = {};
    std::vector<void*> m_chunks;
    char* m_chunkNext = nullptr;
    size_t m_chunkLeft = 0;
};

}  // namespace

void CLCXSax::Failure::Record() const {
    internalerror::Record(functionName, message.c_str(), where);
}

CLCXSax::CLCXSax() = default;

CLCXSax::~CLCXSax() { Terminate(); }

StepResult CLCXSax::Initialize() {
    Failure failure;
    if (InitializeQuietly(failure) == kStepSucceeded) return kStepSucceeded;
    failure.Record();
    return kStepFailed;
}

StepResult CLCXSax::InitializeQuietly(Failure& failure) {
    try {
        if (!m_platform.Acquire()) return Failed(failure, kInitializeFunction, kUnexpected);
        if (m_saxReader) return kStepSucceeded;
        try {
            if (!m_readerMemory) m_readerMemory = std::make_unique<PooledMemoryManager>();
            m_saxReader.reset(xercesc::XMLReaderFactory::createXMLReader(m_readerMemory.get()));
        } catch (const std::bad_alloc&) {
            return Failed(failure, kInitializeFunction, kNewFailed);
        } catch (const xercesc::OutOfMemoryException&) {
            return Failed(failure, kInitializeFunction, kNewFailed);
        }
        if (!m_saxReader) return Failed(failure, kInitializeFunction, kNewFailed);
        m_saxReader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
        m_saxReader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, false);
        // Nothing outside the buffer is ever read; the resolver installed for each parse refuses
        // what is asked for anyway.
        m_saxReader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        return kStepSucceeded;
    } catch (...) {
        return Failed(failure, kInitializeFunction, kUnexpected);
    }
}

void CLCXSax::Terminate() {
    m_saxReader.reset();
    m_readerMemory.reset();
    m_platform.Release();
}

StepResult CLCXSax::Parse(const char16_t* text, const char16_t* bufferId,
                          const char16_t* encoding) {
    Failure failure;
    if (ParseQuietly(text, bufferId, encoding, failure) == kStepSucceeded) return kStepSucceeded;
    failure.Record();
    return kStepFailed;
}

StepResult CLCXSax::ParseQuietly(const char16_t* text, const char16_t* bufferId,
                                 const char16_t* encoding, Failure& failure) {
    if (text == nullptr) return Failed(failure, kParseFunction, kUnexpected);
    return ParseBuffer(text, std::char_traits<char16_t>::length(text) * sizeof(char16_t), bufferId,
                       encoding, failure);
}

StepResult CLCXSax::ParseQuietly(std::string_view bytes, const char16_t* bufferId,
                                 const char16_t* encoding, Failure& failure) {
    return ParseBuffer(bytes.data(), bytes.size(), bufferId, encoding, failure);
}

StepResult CLCXSax::ParseBuffer(const void* data, size_t size, const char16_t* bufferId,
                                const char16_t* encoding, Failure& failure) {
    if (!m_saxReader || data == nullptr || bufferId == nullptr || encoding == nullptr) {
        return Failed(failure, kParseFunction, kUnexpected);
    }
    try {
        xercesc::MemBufInputSource source(static_cast<const XMLByte*>(data), size, bufferId, false);
        source.setEncoding(encoding);
        // Without a content handler the parse only checks well-formedness.
        xercesc::DefaultHandler handler;
        xmlsupport::ParseScope<xercesc::SAX2XMLReader> scope(*m_saxReader, handler);
        m_saxReader->parse(source);
        return kStepSucceeded;
    } catch (const xercesc::SAXParseException& e) {
        return Failed(
            failure, kParseFunction,
            xmlsupport::ParseFailureText(e.getMessage(), e.getLineNumber(), e.getColumnNumber()));
    } catch (...) {
        return Failed(failure, kParseFunction, kUnexpected);
    }
}
