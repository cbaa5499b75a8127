<?xml version="1.0" encoding="UTF-8"?>
<!-- The current copy of the application's "stallsummary" template, which the form refreshes
     from here (its updateurl) once a day. -->
<xsl:stylesheet xmlns:xsl="http://www.w3.org/1999/XSL/Transform" version="1.0">
  <xsl:output method="xml"/>
  <xsl:template match="/"><summary fields="{count(//*[@formVrn])}" edition="2"/></xsl:template>
</xsl:stylesheet>
