<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>BatchProgress</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>%1
%2 of %3</source>
        <translation>%1
%2 von %3</translation>
    </message>
</context>
<context>
    <name>BatchWords</name>
    <message>
        <source>this window</source>
        <translation>diesem Fenster</translation>
    </message>
    <message>
        <source>an unknown tool</source>
        <translation>einem unbekannten Werkzeug</translation>
    </message>
    <message>
        <source>file</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>up to </source>
        <translation>bis zu </translation>
    </message>
    <message>
        <source>Cancelled: renamed %1, %2 stay queued</source>
        <translation>Abgebrochen: %1 umbenannt, %2 bleiben in der Liste</translation>
    </message>
    <message>
        <source>Cancelled: %1 renamed, %2 queued</source>
        <translation>Abgebrochen: %1 umbenannt, %2 in der Liste</translation>
    </message>
    <message>
        <source>Renamed %1, left %2 alone</source>
        <translation>%1 umbenannt, %2 belassen</translation>
    </message>
    <message>
        <source>%1 renamed, %2 alone</source>
        <translation>%1 umbenannt, %2 belassen</translation>
    </message>
    <message>
        <source>, %1 failed</source>
        <translation>, %1 gescheitert</translation>
    </message>
    <message>
        <source>; new names reserved first</source>
        <translation>; neue Namen zuerst reserviert</translation>
    </message>
    <message>
        <source> (cannot be undone)</source>
        <translation> (nicht rückgängig zu machen)</translation>
    </message>
    <message>
        <source> (no undo)</source>
        <translation> (ohne Rückgängig)</translation>
    </message>
    <message>
        <source>Renamed %1 back</source>
        <translation>%1 zurückbenannt</translation>
    </message>
    <message>
        <source>%1 renamed back</source>
        <translation>%1 zurückbenannt</translation>
    </message>
    <message>
        <source>, cancelled</source>
        <translation>, abgebrochen</translation>
    </message>
    <message>
        <source>, %1 could not be</source>
        <translation>, %1 nicht möglich</translation>
    </message>
    <message>
        <source>, %1 not</source>
        <translation>, %1 nicht</translation>
    </message>
    <message>
        <source>, skipped %1</source>
        <translation>, %1 übersprungen</translation>
    </message>
    <message>
        <source>damaged batch</source>
        <translation>beschädigter Stapel</translation>
    </message>
    <message>
        <source>damaged batches</source>
        <translation>beschädigte Stapel</translation>
    </message>
    <message>
        <source>, %1 damaged skipped</source>
        <translation>, %1 beschädigte übersprungen</translation>
    </message>
    <message>
        <source>today at </source>
        <translation>heute um </translation>
    </message>
    <message>
        <source>yesterday at </source>
        <translation>gestern um </translation>
    </message>
    <message>
        <source>on %1 at %2</source>
        <translation>am %1 um %2</translation>
    </message>
    <message>
        <source>d MMM yyyy</source>
        <comment>the date of a batch, as QDate::toString reads it</comment>
        <translation>d. MMM yyyy</translation>
    </message>
    <message>
        <source>%1 folders</source>
        <translation>%1 Ordnern</translation>
    </message>
    <message>
        <source>%1 in %2, by %3 %4</source>
        <translation>%1 in %2, von %3 %4</translation>
    </message>
    <message>
        <source>, undone in part</source>
        <translation>, zum Teil rückgängig</translation>
    </message>
    <message>
        <source>Undo last batch</source>
        <translation>Letzten Stapel rückgängig</translation>
    </message>
    <message>
        <source>Undo last batch: </source>
        <translation>Letzten Stapel rückgängig: </translation>
    </message>
    <message>
        <source>%1

%2: they get their old names back.</source>
        <translation>%1

%2: Sie erhalten ihre alten Namen zurück.</translation>
    </message>
    <message>
        <source>Undo the last batch?</source>
        <translation>Den letzten Stapel rückgängig machen?</translation>
    </message>
    <message>
        <source>Undo this earlier batch?</source>
        <translation>Diesen früheren Stapel rückgängig machen?</translation>
    </message>
    <message>
        <source>ZBrush&apos;s</source>
        <translation>ZBrush-</translation>
    </message>
    <message>
        <source>Modo&apos;s</source>
        <translation>Modo-</translation>
    </message>
    <message>
        <source>Rename the set %1 (%2) as %3 names all the same?

%4.

If they are not %3 names, every tile lands one column and one row off.</source>
        <translation>Den Satz %1 (%2) trotzdem als %3Namen umbenennen?

%4.

Sind es keine %3Namen, landet jede Kachel eine Spalte und eine Zeile daneben.</translation>
    </message>
    <message>
        <source>1 file</source>
        <translation>1 Datei</translation>
    </message>
    <message>
        <source>%1 files</source>
        <translation>%1 Dateien</translation>
    </message>
    <message>
        <source>, stopped</source>
        <translation>, angehalten</translation>
    </message>
</context>
<context>
    <name>Directions</name>
    <message>
        <source>From Modo to Mari</source>
        <translation>Von Modo nach Mari</translation>
    </message>
    <message>
        <source>From Mari to Modo</source>
        <translation>Von Mari nach Modo</translation>
    </message>
    <message>
        <source>From ZBrush to Mari</source>
        <translation>Von ZBrush nach Mari</translation>
    </message>
    <message>
        <source>From Mari to ZBrush</source>
        <translation>Von Mari nach ZBrush</translation>
    </message>
    <message>
        <source>From ZBrush to Modo</source>
        <translation>Von ZBrush nach Modo</translation>
    </message>
    <message>
        <source>From Modo to ZBrush</source>
        <translation>Von Modo nach ZBrush</translation>
    </message>
    <message>
        <source>From any u/v to Mari</source>
        <translation>Von jedem u/v nach Mari</translation>
    </message>
</context>
<context>
    <name>FocusRing</name>
    <message>
        <source>Focus ring</source>
        <translation>Fokusrahmen</translation>
    </message>
</context>
<context>
    <name>Guide</name>
    <message>
        <source> (in the queue)</source>
        <translation> (in der Liste)</translation>
    </message>
    <message>
        <source>&lt;li&gt;&lt;b&gt;Enter&lt;/b&gt;: presses the focused button; in the folder list, opens the folder&lt;/li&gt;&lt;li&gt;&lt;b&gt;Backspace&lt;/b&gt; (in the folder list): goes up one folder; typing a folder&apos;s first letters finds it&lt;/li&gt;&lt;li&gt;&lt;b&gt;Ctrl+click&lt;/b&gt;, &lt;b&gt;Shift+click&lt;/b&gt; (in the file list): select several files&lt;/li&gt;&lt;li&gt;Drop a folder on the folder list to open it, files or folders on the queue to queue them&lt;/li&gt;</source>
        <translation>&lt;li&gt;&lt;b&gt;Eingabe&lt;/b&gt;: drückt die Schaltfläche mit dem Fokus; in der Ordnerliste öffnet sie den Ordner&lt;/li&gt;&lt;li&gt;&lt;b&gt;Rücktaste&lt;/b&gt; (in der Ordnerliste): einen Ordner nach oben; die ersten Buchstaben eines Ordners finden ihn&lt;/li&gt;&lt;li&gt;&lt;b&gt;Strg+Klick&lt;/b&gt;, &lt;b&gt;Umschalt+Klick&lt;/b&gt; (in der Dateiliste): mehrere Dateien wählen&lt;/li&gt;&lt;li&gt;Einen Ordner auf die Ordnerliste ziehen öffnet ihn, Dateien oder Ordner auf der Liste reihen sie ein&lt;/li&gt;</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Renaming tiles into UDIM names&lt;/h3&gt;&lt;p&gt;Pick the conversion in the box at the top left, open a folder, queue files with &lt;b&gt;Add selected&lt;/b&gt; or &lt;b&gt;Add all&lt;/b&gt;, check the queue, and press &lt;b&gt;Batch rename!&lt;/b&gt;. Nothing moves before that, and a rename never replaces a file.&lt;/p&gt;&lt;h4&gt;Keys&lt;/h4&gt;&lt;ul&gt;%1&lt;/ul&gt;&lt;h4&gt;The queue&apos;s rows&lt;/h4&gt;&lt;ul&gt;&lt;li&gt;&lt;b&gt;→ new name&lt;/b&gt;: the file will be renamed to it&lt;/li&gt;&lt;li&gt;In a quieter colour: left alone as &lt;i&gt;not a tile name&lt;/i&gt;, or as a &lt;i&gt;repeat&lt;/i&gt; of an earlier entry&lt;/li&gt;&lt;li&gt;In orange: a conflict, left alone and kept queued: &lt;i&gt;same new name as&lt;/i&gt; another queued file, the new name &lt;i&gt;exists&lt;/i&gt;, &lt;i&gt;another name of this file&lt;/i&gt; (a hard link), the &lt;i&gt;new name too long&lt;/i&gt; for the volume, the file is &lt;i&gt;no longer there&lt;/i&gt;, or its folder cannot be read&lt;/li&gt;&lt;li&gt;In orange too: &lt;i&gt;this set has a tile in column u0: its names are 0-based (ZBrush)&lt;/i&gt;, or &lt;i&gt;no tile in row v0 or column u0: its names are 1-based (Modo)&lt;/i&gt;: the set&apos;s own names show the other way of counting u and v, so none of its files is renamed until the conversion starts from that way (or &lt;i&gt;From any u/v to Mari&lt;/i&gt; takes each set as its names show). &lt;i&gt;Rename this set all the same…&lt;/i&gt; in the queue&apos;s menu renames it as the direction box says, once you say yes&lt;/li&gt;&lt;/ul&gt;&lt;p&gt;The review of the batch (Ctrl+R) lists every queued file with its folder, new name and status, sorted and filtered; the files the last batch could not rename are shown there as &lt;i&gt;failed&lt;/i&gt;, with the reason, until the next batch.&lt;/p&gt;&lt;p&gt;Hover a row for its folder and the whole reason. The line at the top right sums the queue up.&lt;/p&gt;&lt;h4&gt;The tile map&lt;/h4&gt;&lt;ul&gt;&lt;li&gt;Green: will be renamed&lt;/li&gt;&lt;li&gt;Red: left alone, because of a conflict over the new name&lt;/li&gt;&lt;li&gt;Amber: gone, or its folder cannot be read&lt;/li&gt;&lt;li&gt;Blue: a file of the folder shown, not queued&lt;/li&gt;&lt;li&gt;Dark: a hole, no file for that tile&lt;/li&gt;&lt;/ul&gt;&lt;p&gt;UDIM numbers look like frame numbers: render.1001.exr may be a frame, not a tile.&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Kacheln in UDIM-Namen umbenennen&lt;/h3&gt;&lt;p&gt;Die Umwandlung im Feld oben links wählen, einen Ordner öffnen, Dateien mit &lt;b&gt;Auswahl hinzu&lt;/b&gt; oder &lt;b&gt;Alle hinzu&lt;/b&gt; einreihen, die Liste prüfen und &lt;b&gt;Umbenennen!&lt;/b&gt; drücken. Vorher wird nichts bewegt, und eine Umbenennung ersetzt nie eine Datei.&lt;/p&gt;&lt;h4&gt;Tasten&lt;/h4&gt;&lt;ul&gt;%1&lt;/ul&gt;&lt;h4&gt;Die Zeilen der Liste&lt;/h4&gt;&lt;ul&gt;&lt;li&gt;&lt;b&gt;→ neuer Name&lt;/b&gt;: die Datei wird so umbenannt&lt;/li&gt;&lt;li&gt;In ruhigerer Farbe: belassen als &lt;i&gt;kein Kachelname&lt;/i&gt; oder als &lt;i&gt;Wiederholung&lt;/i&gt; eines früheren Eintrags&lt;/li&gt;&lt;li&gt;In Orange: ein Konflikt, belassen und in der Liste gehalten: &lt;i&gt;gleicher neuer Name wie&lt;/i&gt; eine andere Datei der Liste, der neue Name &lt;i&gt;existiert&lt;/i&gt;, &lt;i&gt;ein anderer Name dieser Datei&lt;/i&gt; (ein harter Link), der &lt;i&gt;neue Name zu lang&lt;/i&gt; für den Datenträger, die Datei ist &lt;i&gt;nicht mehr da&lt;/i&gt;, oder ihr Ordner ist nicht lesbar&lt;/li&gt;&lt;li&gt;Ebenfalls in Orange: der Satz zählt u und v anders als die Umwandlung (0-basiert wie ZBrush oder 1-basiert wie Modo); keine seiner Dateien wird umbenannt, bis die Umwandlung so zählt wie er (oder &lt;i&gt;Von jedem u/v nach Mari&lt;/i&gt; nimmt jeden Satz, wie seine Namen zählen). &lt;i&gt;Diesen Satz trotzdem umbenennen…&lt;/i&gt; im Menü der Liste benennt ihn nach dem Richtungsfeld um, sobald Sie zustimmen&lt;/li&gt;&lt;/ul&gt;&lt;p&gt;Die Prüfung des Stapels (Strg+R) zeigt jede eingereihte Datei mit Ordner, neuem Namen und Status, sortiert und gefiltert; die Dateien, die der letzte Stapel nicht umbenennen konnte, stehen dort bis zum nächsten Stapel als &lt;i&gt;gescheitert&lt;/i&gt;, mit dem Grund.&lt;/p&gt;&lt;p&gt;Der Mauszeiger über einer Zeile zeigt ihren Ordner und den ganzen Grund. Die Zeile oben rechts fasst die Liste zusammen.&lt;/p&gt;&lt;h4&gt;Die Kachelkarte&lt;/h4&gt;&lt;ul&gt;&lt;li&gt;Grün: wird umbenannt&lt;/li&gt;&lt;li&gt;Rot: belassen wegen eines Konflikts um den neuen Namen&lt;/li&gt;&lt;li&gt;Bernstein: fort, oder ihr Ordner ist nicht lesbar&lt;/li&gt;&lt;li&gt;Blau: eine Datei des gezeigten Ordners, nicht eingereiht&lt;/li&gt;&lt;li&gt;Dunkel: ein Loch, keine Datei für diese Kachel&lt;/li&gt;&lt;/ul&gt;&lt;p&gt;UDIM-Nummern sehen aus wie Bildnummern: render.1001.exr kann ein Bild einer Sequenz sein, keine Kachel.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Conversion</source>
        <translation>Umwandlung</translation>
    </message>
    <message>
        <source>The conversion: which tile names become which</source>
        <translation>Die Umwandlung: welche Kachelnamen zu welchen werden</translation>
    </message>
    <message>
        <source>Conversion example</source>
        <translation>Beispiel der Umwandlung</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Datenträger</translation>
    </message>
    <message>
        <source>The volume to browse</source>
        <translation>Der Datenträger, der gezeigt wird</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Folders: double-click or Enter opens one, Backspace goes up, typing finds one by its first letters; F5 reads them again; drop a folder here to open it</source>
        <translation>Ordner: Doppelklick oder Eingabe öffnet einen, Rücktaste geht nach oben, Tippen findet einen an seinen ersten Buchstaben; F5 liest sie neu; einen Ordner hierher ziehen öffnet ihn</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>The folder&apos;s files: Ctrl+click and Shift+click select several; F5 reads them again</source>
        <translation>Die Dateien des Ordners: Strg+Klick und Umschalt+Klick wählen mehrere; F5 liest sie neu</translation>
    </message>
    <message>
        <source>Focused file</source>
        <translation>Datei mit Fokus</translation>
    </message>
    <message>
        <source>Becomes</source>
        <translation>Wird zu</translation>
    </message>
    <message>
        <source>New name</source>
        <translation>Neuer Name</translation>
    </message>
    <message>
        <source>Add selected</source>
        <translation>Auswahl hinzu</translation>
    </message>
    <message>
        <source>Queues the selected files (Enter when focused)</source>
        <translation>Reiht die gewählten Dateien ein (Eingabe mit Fokus)</translation>
    </message>
    <message>
        <source>Add all</source>
        <translation>Alle hinzu</translation>
    </message>
    <message>
        <source>Queues every file of the folder (Enter when focused)</source>
        <translation>Reiht jede Datei des Ordners ein (Eingabe mit Fokus)</translation>
    </message>
    <message>
        <source>Queue</source>
        <translation>Liste</translation>
    </message>
    <message>
        <source>The queue: each file and its new name, or why it is left alone; hover a row for more. </source>
        <translation>Die Liste: jede Datei und ihr neuer Name, oder warum sie belassen wird; mehr unter dem Mauszeiger. </translation>
    </message>
    <message>
        <source>. Drop files or folders here to queue them; right-click for more</source>
        <translation>. Dateien oder Ordner hierher ziehen reiht sie ein; Rechtsklick für mehr</translation>
    </message>
    <message>
        <source>Clear selected</source>
        <translation>Auswahl entfernen</translation>
    </message>
    <message>
        <source>Takes the selected entries off the queue (Delete in the queue; Enter when focused)</source>
        <translation>Nimmt die gewählten Einträge aus der Liste (Entf in der Liste; Eingabe mit Fokus)</translation>
    </message>
    <message>
        <source>Clear list</source>
        <translation>Liste leeren</translation>
    </message>
    <message>
        <source>Empties the queue (Enter when focused)</source>
        <translation>Leert die Liste (Eingabe mit Fokus)</translation>
    </message>
    <message>
        <source>Batch rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Renames the queued files as their rows say (Enter when focused); Ctrl+Z undoes it</source>
        <translation>Benennt die eingereihten Dateien um, wie ihre Zeilen sagen (Eingabe mit Fokus); Strg+Z macht es rückgängig</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Zusammenfassung</translation>
    </message>
    <message>
        <source>Tile map</source>
        <translation>Kachelkarte</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>About tile2udim</source>
        <translation>Über tile2udim</translation>
    </message>
    <message>
        <source>tile2udim help</source>
        <translation>tile2udim-Hilfe</translation>
    </message>
    <message>
        <source>About…</source>
        <translation>Über…</translation>
    </message>
    <message>
        <source>&lt;h3&gt;tile2udim %1&lt;/h3&gt;&lt;p&gt;Renames texture tiles between u/v and UDIM names, and back.&lt;/p&gt;&lt;p&gt;%2. %3&lt;/p&gt;</source>
        <translation>&lt;h3&gt;tile2udim %1&lt;/h3&gt;&lt;p&gt;Benennt Texturkacheln zwischen u/v- und UDIM-Namen um, und zurück.&lt;/p&gt;&lt;p&gt;%2. %3&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>Preview</name>
    <message>
        <source>left alone: %1</source>
        <translation>belassen: %1</translation>
    </message>
    <message>
        <source>not a tile name; it stays as it is</source>
        <translation>kein Kachelname; bleibt, wie er ist</translation>
    </message>
</context>
<context>
    <name>QueueModel</name>
    <message>
        <source>%1, failed: %2</source>
        <translation>%1, gescheitert: %2</translation>
    </message>
    <message>
        <source>%1, new name %2</source>
        <translation>%1, neuer Name %2</translation>
    </message>
    <message>
        <source>%1, left alone: %2</source>
        <translation>%1, belassen: %2</translation>
    </message>
    <message>
        <source>Folder: </source>
        <translation>Ordner: </translation>
    </message>
    <message>
        <source>
The last batch could not rename it: </source>
        <translation>
Der letzte Stapel konnte sie nicht umbenennen: </translation>
    </message>
    <message>
        <source>Will be renamed to %1
%2</source>
        <translation>Wird umbenannt in %1
%2</translation>
    </message>
    <message>
        <source>Left alone: %1
%2</source>
        <translation>Belassen: %1
%2</translation>
    </message>
</context>
<context>
    <name>QueueRowDelegate</name>
    <message>
        <source>failed: </source>
        <translation>gescheitert: </translation>
    </message>
</context>
<context>
    <name>ReviewModel</name>
    <message>
        <source>failed: </source>
        <translation>gescheitert: </translation>
    </message>
    <message>
        <source>not planned yet</source>
        <translation>noch nicht geplant</translation>
    </message>
    <message>
        <source>to rename</source>
        <translation>umzubenennen</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>New name</source>
        <translation>Neuer Name</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
</context>
<context>
    <name>ReviewWindow</name>
    <message>
        <source>All entries</source>
        <translation>Alle Einträge</translation>
    </message>
    <message>
        <source>To rename</source>
        <translation>Umzubenennen</translation>
    </message>
    <message>
        <source>Conflicts</source>
        <translation>Konflikte</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Gescheitert</translation>
    </message>
    <message>
        <source>Left alone</source>
        <translation>Belassen</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Review the batch</source>
        <translation>Stapel prüfen</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Zeigen</translation>
    </message>
    <message>
        <source>Which entries the table shows</source>
        <translation>Welche Einträge die Tabelle zeigt</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Filter by folder, name or new name</source>
        <translation>Nach Ordner, Name oder neuem Namen filtern</translation>
    </message>
    <message>
        <source>Shows the entries whose folder, name or new name holds the text</source>
        <translation>Zeigt die Einträge, deren Ordner, Name oder neuer Name den Text enthält</translation>
    </message>
    <message>
        <source>Queued files</source>
        <translation>Eingereihte Dateien</translation>
    </message>
    <message>
        <source>&amp;Show:</source>
        <translation>&amp;Zeigen:</translation>
    </message>
    <message>
        <source>&amp;Filter:</source>
        <translation>&amp;Filter:</translation>
    </message>
    <message>
        <source>%1 of %2 shown</source>
        <translation>%1 von %2 gezeigt</translation>
    </message>
</context>
<context>
    <name>RunReport</name>
    <message>
        <source>1 file was %1:</source>
        <translation>1 Datei wurde %1:</translation>
    </message>
    <message>
        <source>%1 files were %2:</source>
        <translation>%1 Dateien wurden %2:</translation>
    </message>
    <message>
        <source>
and %1 more</source>
        <translation>
und %1 weitere</translation>
    </message>
    <message>
        <source>%1 stopped: %2.
</source>
        <translation>%1 hielt an: %2.
</translation>
    </message>
</context>
<context>
    <name>SetAsGivenItem</name>
    <message>
        <source>Rename this set all the same…</source>
        <translation>Diesen Satz trotzdem umbenennen…</translation>
    </message>
    <message>
        <source>Renames a set that the guard left alone for its u/v base as the direction box reads it, once you have said yes to the question that names it</source>
        <translation>Benennt einen Satz, den die Prüfung seiner u/v-Zählung wegen belassen hat, nach dem Richtungsfeld um, sobald Sie der Frage zugestimmt haben, die ihn nennt</translation>
    </message>
</context>
<context>
    <name>SummaryLine</name>
    <message>
        <source>%1 to rename, %2 alone, %3</source>
        <translation>%1 umzubenennen, %2 belassen, %3</translation>
    </message>
    <message>
        <source>%1 to rename, %2 left alone, %3</source>
        <translation>%1 umzubenennen, %2 belassen, %3</translation>
    </message>
    <message>
        <source>1 conflict</source>
        <translation>1 Konflikt</translation>
    </message>
    <message>
        <source>%1 conflicts</source>
        <translation>%1 Konflikte</translation>
    </message>
    <message>
        <source>, %1 missing</source>
        <translation>, %1 fehlen</translation>
    </message>
    <message>
        <source>, 1 missing</source>
        <translation>, 1 fehlt</translation>
    </message>
</context>
<context>
    <name>TFileListBox</name>
    <message>
        <source>Reading the folder…</source>
        <translation>Ordner wird gelesen…</translation>
    </message>
</context>
<context>
    <name>TForm</name>
    <message>
        <source>Scroll the form sideways</source>
        <translation>Formular seitlich rollen</translation>
    </message>
    <message>
        <source>Scroll the form</source>
        <translation>Formular rollen</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Batch convert</source>
        <translation>Stapelumwandlung</translation>
    </message>
    <message>
        <source>Batch rename!</source>
        <translation>Umbenennen!</translation>
    </message>
    <message>
        <source>From Modo to Mari</source>
        <translation>Von Modo nach Mari</translation>
    </message>
    <message>
        <source>u1_v1 =&gt; 1001</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Example: </source>
        <translation>Beispiel: </translation>
    </message>
    <message>
        <source>Add selected</source>
        <translation>Auswahl hinzu</translation>
    </message>
    <message>
        <source>Add all</source>
        <translation>Alle hinzu</translation>
    </message>
    <message>
        <source>Clear selected</source>
        <translation>Auswahl entfernen</translation>
    </message>
    <message>
        <source>Clear list</source>
        <translation>Liste leeren</translation>
    </message>
    <message>
        <source>Tile map…</source>
        <translation>Kacheln…</translation>
    </message>
    <message>
        <source>Each texture set as the grid of its tiles (Ctrl+T)</source>
        <translation>Jeder Textursatz als Raster seiner Kacheln (Strg+T)</translation>
    </message>
    <message>
        <source>Undo last batch</source>
        <translation>Letzten Stapel rückgängig</translation>
    </message>
    <message>
        <source>Ctrl+Z</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove from queue</source>
        <translation>Aus der Liste nehmen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read the folder again</source>
        <translation>Ordner neu lesen</translation>
    </message>
    <message>
        <source>F5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tile map</source>
        <translation>Kachelkarte</translation>
    </message>
    <message>
        <source>Ctrl+T</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Review the batch…</source>
        <translation>Stapel prüfen…</translation>
    </message>
    <message>
        <source>Ctrl+R</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TileMapAccessible</name>
    <message>
        <source>to rename</source>
        <translation>umzubenennen</translation>
    </message>
    <message>
        <source>conflict</source>
        <translation>Konflikt</translation>
    </message>
    <message>
        <source>gone or unreadable</source>
        <translation>fort oder nicht lesbar</translation>
    </message>
    <message>
        <source>not queued</source>
        <translation>nicht eingereiht</translation>
    </message>
    <message>
        <source>hole: no file</source>
        <translation>Loch: keine Datei</translation>
    </message>
    <message>
        <source>no file</source>
        <translation>keine Datei</translation>
    </message>
    <message>
        <source>; the check found a problem</source>
        <translation>; die Prüfung fand ein Problem</translation>
    </message>
</context>
<context>
    <name>TileMapCanvas</name>
    <message>
        <source>(no extension)</source>
        <translation>(ohne Endung)</translation>
    </message>
    <message>
        <source>tile</source>
        <translation>Kachel</translation>
    </message>
    <message>
        <source>tiles</source>
        <translation>Kacheln</translation>
    </message>
    <message>
        <source>, none missing</source>
        <translation>, keine fehlt</translation>
    </message>
    <message>
        <source>  ·  %1 to rename</source>
        <translation>  ·  %1 umzubenennen</translation>
    </message>
    <message>
        <source>conflict</source>
        <translation>Konflikt</translation>
    </message>
    <message>
        <source>conflicts</source>
        <translation>Konflikte</translation>
    </message>
    <message>
        <source>, %1 gone or unreadable</source>
        <translation>, %1 fort oder nicht lesbar</translation>
    </message>
    <message>
        <source>%1-%2: no files</source>
        <translation>%1-%2: keine Dateien</translation>
    </message>
    <message>
        <source>  in </source>
        <translation>  in </translation>
    </message>
    <message>
        <source>%1-%2: no files (%3 rows)</source>
        <translation>%1-%2: keine Dateien (%3 Zeilen)</translation>
    </message>
    <message>
        <source>, missing %1</source>
        <comment>one tile</comment>
        <translation>, es fehlt %1</translation>
    </message>
    <message>
        <source>, missing %1</source>
        <comment>several tiles</comment>
        <translation>, es fehlen %1</translation>
    </message>
</context>
<context>
    <name>TileMapWindow</name>
    <message>
        <source>Show the images and check the delivery</source>
        <translation>Bilder zeigen und die Lieferung prüfen</translation>
    </message>
    <message>
        <source>Channels side by side</source>
        <translation>Kanäle nebeneinander</translation>
    </message>
    <message>
        <source>Tile map</source>
        <translation>Kachelkarte</translation>
    </message>
    <message>
        <source>will be renamed</source>
        <translation>wird umbenannt</translation>
    </message>
    <message>
        <source>left alone: conflict over the new name</source>
        <translation>belassen: Konflikt um den neuen Namen</translation>
    </message>
    <message>
        <source>left alone: gone or unreadable</source>
        <translation>belassen: fort oder nicht lesbar</translation>
    </message>
    <message>
        <source>hole: no file for the tile</source>
        <translation>Loch: keine Datei für die Kachel</translation>
    </message>
    <message>
        <source>in the folder, not queued</source>
        <translation>im Ordner, nicht eingereiht</translation>
    </message>
    <message>
        <source>Tiles</source>
        <translation>Kacheln</translation>
    </message>
    <message>
        <source>Texture sets</source>
        <translation>Textursätze</translation>
    </message>
    <message>
        <source>This tile2udim was built without the image libraries (OpenEXR, libtiff, libpng, libjpeg): it cannot show the images or check the delivery.</source>
        <translation>Dieses tile2udim wurde ohne die Bildbibliotheken (OpenEXR, libtiff, libpng, libjpeg) gebaut: es kann die Bilder nicht zeigen und die Lieferung nicht prüfen.</translation>
    </message>
    <message>
        <source>1 texture set</source>
        <translation>1 Textursatz</translation>
    </message>
    <message>
        <source>%1 texture sets</source>
        <translation>%1 Textursätze</translation>
    </message>
    <message>
        <source>None of the queued files is a tile name the conversion reads.</source>
        <translation>Keine der eingereihten Dateien trägt einen Kachelnamen, den die Umwandlung liest.</translation>
    </message>
    <message>
        <source> in the queue.</source>
        <translation> in der Liste.</translation>
    </message>
    <message>
        <source>No texture sets</source>
        <translation>Keine Textursätze</translation>
    </message>
    <message>
        <source> in %1; nothing is queued.</source>
        <translation> in %1; nichts ist eingereiht.</translation>
    </message>
    <message>
        <source> The first %1 are drawn.</source>
        <translation> Die ersten %1 sind gezeichnet.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>und %1 weitere</translation>
    </message>
    <message>
        <source>The delivery check found no problem in %1 files.</source>
        <translation>Die Prüfung der Lieferung fand kein Problem in %1 Dateien.</translation>
    </message>
    <message>
        <source>The delivery check found 1 problem:</source>
        <translation>Die Prüfung der Lieferung fand 1 Problem:</translation>
    </message>
    <message>
        <source>The delivery check found %1 problems:</source>
        <translation>Die Prüfung der Lieferung fand %1 Probleme:</translation>
    </message>
    <message>
        <source>%1: in the folder, not queued; it would become %2</source>
        <translation>%1: im Ordner, nicht eingereiht; würde zu %2</translation>
    </message>
    <message>
        <source>: not planned yet</source>
        <translation>: noch nicht geplant</translation>
    </message>
    <message>
        <source>%1: left alone, %2</source>
        <translation>%1: belassen, %2</translation>
    </message>
    <message>
        <source>%1: no file</source>
        <translation>%1: keine Datei</translation>
    </message>
    <message>
        <source>%1: no file, outside the set&apos;s layout</source>
        <translation>%1: keine Datei, außerhalb der Anordnung des Satzes</translation>
    </message>
</context>
<context>
    <name>UndoMenu</name>
    <message>
        <source>Recent batches</source>
        <translation>Letzte Stapel</translation>
    </message>
    <message>
        <source>Nothing to undo</source>
        <translation>Nichts rückgängig zu machen</translation>
    </message>
    <message>
        <source>The batch cannot be undone: %1.</source>
        <translation>Der Stapel kann nicht rückgängig gemacht werden: %1.</translation>
    </message>
    <message>
        <source>Renaming files back…</source>
        <translation>Dateien werden zurückbenannt…</translation>
    </message>
    <message>
        <source>; the direction is %1 again, as in that batch</source>
        <translation>; die Richtung ist wieder %1, wie in diesem Stapel</translation>
    </message>
    <message>
        <source>The undo</source>
        <translation>Das Rückgängigmachen</translation>
    </message>
    <message>
        <source>not renamed back</source>
        <translation>nicht zurückbenannt</translation>
    </message>
    <message>
        <source>No batches yet</source>
        <translation>Noch keine Stapel</translation>
    </message>
    <message>
        <source>A damaged batch: %1</source>
        <translation>Ein beschädigter Stapel: %1</translation>
    </message>
    <message>
        <source>, undone</source>
        <translation>, rückgängig gemacht</translation>
    </message>
    <message>
        <source>the last batch cannot be undone: %1</source>
        <translation>der letzte Stapel kann nicht rückgängig gemacht werden: %1</translation>
    </message>
</context>
<context>
    <name>Unit1</name>
    <message>
        <source>The undo history cannot be written: %1. Rename without undo?</source>
        <translation>Der Rückgängig-Verlauf kann nicht geschrieben werden: %1. Ohne Rückgängig umbenennen?</translation>
    </message>
    <message>
        <source>Renaming files…</source>
        <translation>Dateien werden umbenannt…</translation>
    </message>
    <message>
        <source>Nothing renamed: the undo history cannot be written</source>
        <translation>Nichts umbenannt: der Rückgängig-Verlauf kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Nothing renamed: no undo history</source>
        <translation>Nichts umbenannt: kein Rückgängig-Verlauf</translation>
    </message>
    <message>
        <source>The batch</source>
        <translation>Der Stapel</translation>
    </message>
    <message>
        <source>not renamed</source>
        <translation>nicht umbenannt</translation>
    </message>
    <message>
        <source>The folder %1 is no longer there; the window shows %2 instead.</source>
        <translation>Der Ordner %1 ist nicht mehr da; das Fenster zeigt stattdessen %2.</translation>
    </message>
</context>
<context>
    <name>batch</name>
    <message>
        <source>the file is no longer there</source>
        <translation>die Datei ist nicht mehr da</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>operation not permitted</source>
        <translation>Vorgang nicht erlaubt</translation>
    </message>
    <message>
        <source>the disk is read-only</source>
        <translation>der Datenträger ist schreibgeschützt</translation>
    </message>
    <message>
        <source>the file is in use</source>
        <translation>die Datei ist in Gebrauch</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>der Datenträger ist voll</translation>
    </message>
    <message>
        <source>the disk quota is used up</source>
        <translation>das Kontingent auf dem Datenträger ist aufgebraucht</translation>
    </message>
    <message>
        <source>the disk could not be read or written</source>
        <translation>der Datenträger konnte nicht gelesen oder beschrieben werden</translation>
    </message>
    <message>
        <source>the file system does not support this</source>
        <translation>das Dateisystem unterstützt das nicht</translation>
    </message>
    <message>
        <source>1 file was not tried</source>
        <translation>1 Datei wurde übersprungen</translation>
    </message>
    <message>
        <source>%1 files were not tried</source>
        <translation>%1 Dateien wurden übersprungen</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>%1 and 1 more folder</source>
        <translation>%1 und 1 weiterem Ordner</translation>
    </message>
    <message>
        <source>%1 and %2 more folders</source>
        <translation>%1 und %2 weiteren Ordnern</translation>
    </message>
    <message>
        <source>1 file was not tried in %1</source>
        <translation>1 Datei in %1 wurde übersprungen</translation>
    </message>
    <message>
        <source>%1 files were not tried in %2</source>
        <translation>%1 Dateien in %2 wurden übersprungen</translation>
    </message>
    <message>
        <source>a file named %1 already exists</source>
        <translation>eine Datei namens %1 gibt es schon</translation>
    </message>
    <message>
        <source>the new name is too long</source>
        <translation>der neue Name ist zu lang</translation>
    </message>
    <message>
        <source>the file is not the one the plan saw: it changed since the plan</source>
        <translation>die Datei ist nicht die, die der Plan sah: sie hat sich seit dem Plan geändert</translation>
    </message>
    <message>
        <source>tile2udim would not rename this file: the entry is not one the plan made</source>
        <translation>tile2udim würde diese Datei nicht umbenennen: der Eintrag stammt nicht aus dem Plan</translation>
    </message>
    <message>
        <source>tile2udim would name this file %1: the entry is not one the plan made</source>
        <translation>tile2udim würde diese Datei %1 nennen: der Eintrag stammt nicht aus dem Plan</translation>
    </message>
    <message>
        <source>%1 would also be named %2</source>
        <translation>%1 würde ebenfalls %2 heißen</translation>
    </message>
    <message>
        <source>a tile in column u0</source>
        <translation>eine Kachel in Spalte u0</translation>
    </message>
    <message>
        <source>a tile in row v0</source>
        <translation>eine Kachel in Zeile v0</translation>
    </message>
    <message>
        <source>a tile in column u10</source>
        <translation>eine Kachel in Spalte u10</translation>
    </message>
    <message>
        <source>a tile in column u0 and one in column u10</source>
        <translation>eine Kachel in Spalte u0 und eine in Spalte u10</translation>
    </message>
    <message>
        <source>a tile in row v0 and one in column u10</source>
        <translation>eine Kachel in Zeile v0 und eine in Spalte u10</translation>
    </message>
    <message>
        <source>a single tile, not in column u0, column u10 or row v0</source>
        <translation>eine einzige Kachel, nicht in Spalte u0, Spalte u10 oder Zeile v0</translation>
    </message>
    <message>
        <source>no tile in row v0 or column u0</source>
        <translation>keine Kachel in Zeile v0 oder Spalte u0</translation>
    </message>
    <message>
        <source>are 0-based</source>
        <translation>sind 0-basiert</translation>
    </message>
    <message>
        <source>pick a conversion from ZBrush</source>
        <translation>Von ZBrush umwandeln</translation>
    </message>
    <message>
        <source>fit neither u/v base</source>
        <translation>passen zu keiner u/v-Basis</translation>
    </message>
    <message>
        <source>do not show their base</source>
        <translation>zeigen ihre Basis nicht</translation>
    </message>
    <message>
        <source>pick a conversion from Modo or from ZBrush</source>
        <translation>Von Modo oder von ZBrush umwandeln</translation>
    </message>
    <message>
        <source>are 1-based</source>
        <translation>sind 1-basiert</translation>
    </message>
    <message>
        <source>pick a conversion from Modo</source>
        <translation>Von Modo umwandeln</translation>
    </message>
    <message>
        <source>its names %1 (%2): %3</source>
        <translation>seine Namen %1 (%2): %3</translation>
    </message>
    <message>
        <source>its names %1: %2</source>
        <translation>seine Namen %1: %2</translation>
    </message>
    <message>
        <source>its names %1</source>
        <translation>seine Namen %1</translation>
    </message>
    <message>
        <source>%1 sets&apos; names %2 (%3): %4</source>
        <translation>die Namen der %1 Sätze %2 (%3): %4</translation>
    </message>
    <message>
        <source>%1 sets&apos; names %2: %3</source>
        <translation>die Namen der %1 Sätze %2: %3</translation>
    </message>
    <message>
        <source>%1 sets&apos; names %2</source>
        <translation>die Namen der %1 Sätze %2</translation>
    </message>
    <message>
        <source>this set has %1</source>
        <translation>dieser Satz hat %1</translation>
    </message>
    <message>
        <source>%1 (%2 sets)</source>
        <translation>%1 (%2 Sätze)</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>this set&apos;s names %1, with %2</source>
        <translation>die Namen dieses Satzes %1, er hat %2</translation>
    </message>
    <message>
        <source>%1: this set&apos;s names %2, with %3</source>
        <translation>%1: die Namen dieses Satzes %2, er hat %3</translation>
    </message>
    <message>
        <source>the folder is no longer there</source>
        <translation>der Ordner ist nicht mehr da</translation>
    </message>
    <message>
        <source>the folder was replaced since it was listed</source>
        <translation>der Ordner wurde ersetzt, seit er gelesen wurde</translation>
    </message>
    <message>
        <source>%1; %2</source>
        <translation>%1; %2</translation>
    </message>
    <message>
        <source>the volume of %1 offers no rename that cannot replace; tile2udim reserved each new name first</source>
        <translation>der Datenträger von %1 kennt kein Umbenennen ohne Ersetzen; tile2udim hat jeden neuen Namen zuerst reserviert</translation>
    </message>
    <message>
        <source>the renames in %1 may not survive a crash: %2</source>
        <translation>die Umbenennungen in %1 überstehen einen Absturz vielleicht nicht: %2</translation>
    </message>
    <message>
        <source>not a tile name</source>
        <translation>kein Kachelname</translation>
    </message>
    <message>
        <source>a repeat of an earlier entry</source>
        <translation>eine Wiederholung eines früheren Eintrags</translation>
    </message>
    <message>
        <source>%1 is another name of this same file</source>
        <translation>%1 ist ein anderer Name derselben Datei</translation>
    </message>
    <message>
        <source>repeat</source>
        <translation>Wiederholung</translation>
    </message>
    <message>
        <source>same new name as %1</source>
        <translation>gleicher neuer Name wie %1</translation>
    </message>
    <message>
        <source>%1 exists</source>
        <translation>%1 existiert</translation>
    </message>
    <message>
        <source>another name of this file</source>
        <translation>ein anderer Name dieser Datei</translation>
    </message>
    <message>
        <source>new name too long</source>
        <translation>neuer Name zu lang</translation>
    </message>
    <message>
        <source>no longer there</source>
        <translation>nicht mehr da</translation>
    </message>
    <message>
        <source>%1 sets left alone: their names do not fit this conversion</source>
        <translation>%1 Sätze belassen: ihre Namen passen nicht zu dieser Umwandlung</translation>
    </message>
    <message>
        <source>batch %1 is undone already</source>
        <translation>der Stapel %1 ist schon rückgängig gemacht</translation>
    </message>
    <message>
        <source>it is no longer in the undo history</source>
        <translation>er ist nicht mehr im Rückgängig-Verlauf</translation>
    </message>
    <message>
        <source>skipped the damaged batch %1: %2</source>
        <translation>den beschädigten Stapel %1 übersprungen: %2</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>there is no batch %1 in the undo history</source>
        <translation>im Rückgängig-Verlauf gibt es keinen Stapel %1</translation>
    </message>
    <message>
        <source>the journal is damaged</source>
        <translation>das Protokoll ist beschädigt</translation>
    </message>
    <message>
        <source>the journal is cut short</source>
        <translation>das Protokoll ist abgeschnitten</translation>
    </message>
    <message>
        <source>it is cut short</source>
        <translation>sein Protokoll ist abgeschnitten</translation>
    </message>
    <message>
        <source>it is damaged</source>
        <translation>sein Protokoll ist beschädigt</translation>
    </message>
    <message>
        <source>it is not a tile2udim journal</source>
        <translation>sein Protokoll ist keines von tile2udim</translation>
    </message>
    <message>
        <source>it was written by another version of tile2udim (format %1)</source>
        <translation>sein Protokoll stammt von einer anderen Version von tile2udim (Format %1)</translation>
    </message>
    <message>
        <source>the folder was replaced since the batch</source>
        <translation>der Ordner wurde seit dem Stapel ersetzt</translation>
    </message>
    <message>
        <source>%1 is not the file the batch renamed: it changed since the batch</source>
        <translation>%1 ist nicht die Datei, die der Stapel umbenannt hat: sie hat sich seit dem Stapel geändert</translation>
    </message>
    <message>
        <source>the name %1 is taken</source>
        <translation>der Name %1 ist vergeben</translation>
    </message>
    <message>
        <source>%1 is no longer there</source>
        <translation>%1 ist nicht mehr da</translation>
    </message>
</context>
</TS>
