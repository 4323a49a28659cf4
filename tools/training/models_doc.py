"""Replace one marked section of docs/models.md.  Evaluations of the two models and the export
of a run's progress may run side by side, so every read-modify-write holds one lock and the file
is replaced whole."""
import fcntl
import os

HERE = os.path.dirname(os.path.abspath(__file__))
MODELS_MD = os.path.join(HERE, "..", "..", "docs", "models.md")


def replace_section(start, end, text, add_after=None):
    """Put text between the markers start and end.  When both are missing: with add_after (the
    prefix of an existing marker) a new section goes after the last such marker's line, else
    nothing is written (as with only one of them: the doc is left for a person to mend).
    Returns whether the file was written."""
    os.makedirs(os.path.join(HERE, "work"), exist_ok=True)
    with open(os.path.join(HERE, "work", "models.md.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        doc = open(MODELS_MD).read()
        if start not in doc and end not in doc and add_after and add_after in doc:
            at = doc.index("-->", doc.rindex(add_after)) + 3
            doc = doc[:at] + f"\n\n{start}\n{end}" + doc[at:]
        if start not in doc or end not in doc:
            return False
        doc = doc[:doc.index(start) + len(start)] + "\n" + text + doc[doc.index(end):]
        tmp = f"{MODELS_MD}.tmp{os.getpid()}"
        with open(tmp, "w") as f:
            f.write(doc)
        os.replace(tmp, MODELS_MD)
        return True
